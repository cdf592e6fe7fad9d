#include "toolkit/forms/Printers.h"

#include "toolkit/core/Log.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

namespace snap {

namespace {
std::function<bool(TPrinterSetupForm&)>& Seam()
{
    // Being local to the function, it is built on first use, so it is ready however early Install
    // is called.
    static std::function<bool(TPrinterSetupForm&)> answer;
    return answer;
}
} // namespace

std::unique_ptr<QPrinter> MakeDefaultPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (const QPageSize paper = QPrinterInfo(*printer).defaultPageSize(); paper.isValid())
        printer->setPageSize(paper);
    return printer;
}

TPrinterSetupForm::TPrinterSetupForm(QPrinter& printer, QWidget* parent)
    : QDialog(parent), printer_(printer)
{
    setWindowTitle(QStringLiteral("Print Setup"));
    setObjectName(QStringLiteral("PrinterSetupDialog1"));

    PrinterBox = new QComboBox(this);
    PrinterBox->setObjectName(QStringLiteral("PrinterBox"));
    PaperBox = new QComboBox(this);
    PaperBox->setObjectName(QStringLiteral("PaperBox"));
    Portrait = new QRadioButton(QStringLiteral("&Portrait"), this);
    Landscape = new QRadioButton(QStringLiteral("&Landscape"), this);
    Note = new QLabel(this);
    Note->setWordWrap(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = Buttons->button(QDialogButtonBox::Ok);
    OkButton->setText(QStringLiteral("OK"));

    auto* printerGroup = new QGroupBox(QStringLiteral("Printer"), this);
    auto* printerForm = new QFormLayout(printerGroup);
    printerForm->addRow(QStringLiteral("&Name:"), PrinterBox);
    auto* paperGroup = new QGroupBox(QStringLiteral("Paper"), this);
    auto* paperForm = new QFormLayout(paperGroup);
    paperForm->addRow(QStringLiteral("Si&ze:"), PaperBox);
    auto* orientationGroup = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* orientationRow = new QHBoxLayout(orientationGroup);
    orientationRow->addWidget(Portrait);
    orientationRow->addWidget(Landscape);
    auto* lower = new QHBoxLayout;
    lower->addWidget(paperGroup, 1);
    lower->addWidget(orientationGroup);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(printerGroup);
    layout->addLayout(lower);
    layout->addWidget(Note);
    layout->addWidget(Buttons);

    const QStringList names = QPrinterInfo::availablePrinterNames();
    PrinterBox->addItems(names);
    QString current = printer_.printerName();
    // The printer's own name may be empty or no longer in the list; the system default then takes
    // its place. If that is not listed either, indexOf gives -1 and qMax selects the first entry.
    if (current.isEmpty() || !names.contains(current))
        current = QPrinterInfo::defaultPrinterName();
    PrinterBox->setCurrentIndex(qMax(0, names.indexOf(current)));
    const QPageLayout page = printer_.pageLayout();
    // The first fill is made by hand, since the box's change signal is connected only further
    // down, after the starting choice is in place.
    FillPapers(page.pageSize());
    (page.orientation() == QPageLayout::Landscape ? Landscape : Portrait)->setChecked(true);

    if (names.isEmpty()) {
        Note->setText(QStringLiteral("No printer is installed: there is nothing to set up."));
        OkButton->setEnabled(false);
        PrinterBox->setEnabled(false);
        PaperBox->setEnabled(false);
    } else {
        Note->hide();
    }
    connect(PrinterBox, &QComboBox::currentIndexChanged, this, [this] {
        const int i = PaperBox->currentIndex();
        // The conditional yields a copy of the paper, not a reference into papers_. That matters
        // because FillPapers replaces papers_ before it looks at the wanted size.
        FillPapers(i >= 0 && i < papers_.size() ? papers_.at(i) : QPageSize());
    });
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
        // Apply runs before accept, so the printer already has the new settings when exec returns.
        Apply();
        accept();
    });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The papers the chosen printer offers, keeping the one wanted where the printer has it.
void TPrinterSetupForm::FillPapers(const QPageSize& wanted)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(PrinterBox->currentText());
    // papers_ and the rows of PaperBox must stay in the same order and number: the box's index is
    // used directly to look up the paper.
    papers_ = info.isNull() ? QList<QPageSize>() : info.supportedPageSizes();
    if (papers_.isEmpty()) {
        qCWarning(lcToolkit) << "printer" << PrinterBox->currentText()
                             << "lists no paper sizes; offering the common ones";
        for (const auto id : {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A5})
            papers_.append(QPageSize(id));
    }
    // The choice falls in three steps: the first paper of the same size as the wanted one, else
    // the printer's default, else the first row. With an unknown printer and Letter wanted, the
    // common list gives row 1; with no valid size wanted it gives row 0, A4.
    int chosen = -1;
    for (int i = 0; i < papers_.size() && chosen < 0; ++i)
        if (wanted.isValid() && papers_.at(i).isEquivalentTo(wanted))
            chosen = i;
    if (chosen < 0 && !info.isNull())
        chosen = papers_.indexOf(info.defaultPageSize());
    PaperBox->clear();
    for (const QPageSize& size : papers_)
        PaperBox->addItem(size.name());
    PaperBox->setCurrentIndex(qMax(0, chosen));
}

void TPrinterSetupForm::Apply()
{
    const QString name = PrinterBox->currentText();
    // With no printer to choose, the name is empty and the printer is left untouched.
    if (name.isEmpty())
        return;
    // A new printer name resets the page layout, so the name goes first.
    if (name != printer_.printerName())
        printer_.setPrinterName(name);
    const int i = PaperBox->currentIndex();
    // A refused paper is only logged; the orientation below is still set.
    if (i >= 0 && i < papers_.size() && !printer_.setPageSize(papers_.at(i)))
        qCWarning(lcToolkit) << "printer" << name << "refused paper" << papers_.at(i).name();
    printer_.setPageOrientation(Landscape->isChecked() ? QPageLayout::Landscape
                                                       : QPageLayout::Portrait);
}

// Print Setup runs under the hourglass; over the form itself the pointer is the normal one.
void TPrinterSetupForm::showEvent(QShowEvent* event)
{
    // Override cursors form a stack, so each push needs exactly one restore. The flag records that
    // this form pushed one, which keeps a repeated show event from pushing a second arrow and
    // hideEvent from popping a cursor that belongs to someone else.
    if (!arrowPushed_ && QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        arrowPushed_ = true;
    }
    QDialog::showEvent(event);
}

void TPrinterSetupForm::hideEvent(QHideEvent* event)
{
    if (arrowPushed_) {
        QGuiApplication::restoreOverrideCursor();
        arrowPushed_ = false;
    }
    QDialog::hideEvent(event);
}

bool TPrinterSetupDialog::Execute(QPrinter& printer, QWidget* parent)
{
    TPrinterSetupForm form(printer, parent);
    if (Seam()) {
        // A test answers as a user would: OK only where OK can be pressed.
        if (!Seam()(form) || !form.OkButton->isEnabled())
            return false;
        form.Apply();
        return true;
    }
    return form.exec() == QDialog::Accepted;
}

void TPrinterSetupDialog::Install(std::function<bool(TPrinterSetupForm&)> answer)
{
    Seam() = std::move(answer);
}

void TPrinterSetupDialog::Remove()
{
    Seam() = nullptr;
}

} // namespace snap

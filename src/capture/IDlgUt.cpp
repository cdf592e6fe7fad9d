/*
 * Builds the information dialog in code: four read-only fields with captions in a framed grid,
 * above a centred OK button. The constructor makes the fields from a table and stores them in the
 * dialog's public members, which are the way for other code to fill them in. Each field lowers the
 * case of its own text, and each show centres the dialog on the primary screen.
 */
#include "capture/IDlgUt.h"
#include "toolkit/forms/Centre.h"
#include "toolkit/forms/Fonts.h"

#include "toolkit/help/HelpContext.h"

#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace snap {

TInfoEdit::TInfoEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setCursor(Qt::ArrowCursor);
    setFont(ArialPx(13));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(0x00, 0x00, 0x80));
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    // Whoever writes the field, it shows its letters in lower case.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // setText emits textChanged again, so this handler runs a second time. By then the text
        // equals its lower case and the comparison ends the loop: "A.BMP" becomes "a.bmp" and
        // stays.
        const QString lower = text.toLower();
        if (lower != text)
            setText(lower);
    });
}

void TInfoEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // QLineEdit selects the whole text when the field is entered with Tab, so the selection can
    // only be dropped after the base class has run.
    deselect();
}

TInfoDlg::TInfoDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InfoDlg"));
    setWindowTitle(QStringLiteral("Image Information"));
    snap::SetHelpContext(this, 70);
    QFont sans(QStringLiteral("MS Sans Serif"));
    // Qt tries these families in order, and the style hint guides its choice when none is
    // installed.
    sans.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    sans.setStyleHint(QFont::SansSerif);
    sans.setPixelSize(14);
    setFont(sans);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* grid = new QGridLayout(bevel);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    struct Row {
        // A reference to the dialog's own pointer, so the loop's assignment sets edName and the
        // others, which hold no valid pointer before it.
        TInfoEdit*& field;
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Row rows[] = {
        {edName, "edName", "Name:", "Image name and path"},
        {edHeight, "edHeight", "Height:", "Height of the image"},
        {edWidth, "edWidth", "Width:", "Width of the image"},
        {edColors, "edColors", "Colors:", "Number of colors (Current Screen Setting)"},
    };
    int row = 0;
    for (const Row& r : rows) {
        r.field = new TInfoEdit(bevel);
        r.field->setObjectName(QString::fromLatin1(r.name));
        r.field->setToolTip(QString::fromLatin1(r.hint));
        // Drops the colon, so a screen reader gets "Name" and not "Name:".
        r.field->setAccessibleName(QString::fromLatin1(r.caption).chopped(1));
        r.field->setAccessibleDescription(QString::fromLatin1(r.hint));
        r.field->setMinimumWidth(220);
        auto* label = new QLabel(QString::fromLatin1(r.caption), bevel);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        label->setBuddy(r.field);
        grid->addWidget(label, row, 0);
        grid->addWidget(r.field, row, 1);
        ++row;
    }

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(bevel);
    layout->addLayout(buttons);
    // Ties the dialog to its layout's preferred size, so the user cannot resize it and a larger
    // font still fits.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // The button comes first, so the dialog opens with the focus on it.
    setTabOrder(OKBtn, edName);
    setTabOrder(edName, edHeight);
    setTabOrder(edHeight, edWidth);
    setTabOrder(edWidth, edColors);
    OKBtn->setFocus();
}

void TInfoDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without a primary screen the dialog stays where Qt put it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        CentreFrame(this, screen->availableGeometry());
}

} // namespace snap

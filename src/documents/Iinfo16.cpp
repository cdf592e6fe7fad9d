/*
 * Provides a fixed-size message dialog, white text on dark blue with a single OK button, and one
 * ready-made use of it about 16-colour displays. The base class builds the controls from the name,
 * caption, help context and lines it is given; the derived class only supplies these.
 */
#include "documents/Iinfo16.h"

#include "toolkit/help/HelpContext.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace snap {

TPaletteInfoDlg::TPaletteInfoDlg(const QString& objectName, const QString& caption, int helpContext,
                                 const QStringList& lines, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    snap::SetHelpContext(this, helpContext);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(caption);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    Memo1->setFont(arial);
    QPalette colours = Memo1->palette();
    colours.setColor(QPalette::Base, QColor(0x00, 0x00, 0x80));
    colours.setColor(QPalette::Text, Qt::white);
    Memo1->setPalette(colours);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Each list entry becomes a line of its own and an empty entry a blank line; entries too wide
    // for the box wrap further.
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    // Tab skips the text, so the keyboard stays with OK, while a click still allows selecting and
    // copying.
    Memo1->setFocusPolicy(Qt::ClickFocus);
    Memo1->setFixedSize(420, 190);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TPaletteInfoDlg::OKBtnClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
    // The layout dictates the dialog's size: the 420-pixel box and two margins of 8 make it 436
    // wide.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Changing window flags can hide a visible widget, so this belongs here, before the first
    // show.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    OKBtn->setFocus();
}

void TPaletteInfoDlg::OKBtnClick()
{
    accept();
}

void TPaletteInfoDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at each show, so a dialog that was moved and hidden comes back centred.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TPaletteInfoDlg16::TPaletteInfoDlg16(QWidget* parent)
    : TPaletteInfoDlg(QStringLiteral("PaletteInfoDlg16"),
                      QStringLiteral("Palette Information ( 16 colors )"), 80, Lines(), parent)
{}

QStringList TPaletteInfoDlg16::Lines()
{
    // Lines is static because its result is an argument to the base constructor, evaluated before
    // the object's own part exists.
    return {
        QStringLiteral("This application supports black and white and color images ranging "),
        QStringLiteral("from 16 colors up to 16 million colors."),
        QString(),
        QStringLiteral("As with any imaging system, attempting to display color images"),
        QStringLiteral("containing 256 colors or more in a 16 color environment may "),
        QStringLiteral("produce less than satisfactory results. This situation is compounded "),
        QStringLiteral("when attempting to display multiple images in a 16 color "),
        QStringLiteral("environment. It is highly recommended that Windows is configured "),
        QStringLiteral("to support more than 16 colors for best results."),
    };
}

} // namespace snap

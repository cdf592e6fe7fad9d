/*
 * Shows a long text of components, acknowledgements, known problems and disclaimer in a scrolling
 * box with one button. MemoText composes the text and the constructor places it in the memo once,
 * so it stays the same object's content over repeated showings. Closing goes through BitBtn1Click,
 * and showEvent centres the window each time it appears. The dialog hands nothing back to its
 * caller.
 */
#include "dialogs/CompDlg.h"
#include "toolkit/forms/Centre.h"
#include "toolkit/forms/Fonts.h"

#include "toolkit/help/HelpContext.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace snap {

// Each paragraph is one long line that ends in a line break, and the memo wraps it to its width.
// The source pieces are joined by the compiler with nothing between them, so each piece that runs
// on into the next needs its own trailing space.
QString TComp::MemoText()
{
    // qVersion() reports the Qt library the program is running with, which can be newer than the
    // one it was compiled against.
    const QString qt = QString::fromLatin1(qVersion());
    return QStringLiteral(
               "What Snapholme32 Lite is built from\n"
               "\n"
               "Snapholme32 Lite is a native Linux program written in C++. To build it from its "
               "source you need a C++20 compiler, CMake, Qt 6 (Core, Gui, Widgets and Print "
               "Support) and the xcb libraries xcb, xcb-shm and xcb-keysyms. On Debian these come "
               "in the packages qt6-base-dev, libxcb1-dev, libxcb-shm0-dev and "
               "libxcb-keysyms1-dev. Nothing else is needed: the roll-up button, the dockable "
               "toolbars, the utility procedures, the folder browser, the horizontal and vertical "
               "rulers and the system-wide hot keys are the program's own parts, written for it "
               "and kept in its source.\n"
               "\n"
               "Snapholme32 Lite is free to use and to pass on, unchanged and with this text. "
               "Suggestions are welcome: write to the developers through "
               "https://snapholme.invalid.\n"
               "\n"
               "                              Components\n"
               "\n"
               "Qt %1 (Core, Gui, Widgets, Print Support)\n"
               "Used under the GNU Lesser General Public License, version 3. "
               "The Qt Company Ltd and the Qt contributors, https://www.qt.io.\n"
               "\n"
               "libxcb, xcb-shm and xcb-keysyms (the X protocol C-language binding)\n"
               "Used under the MIT/X11 licence. The X.Org Foundation and the XCB developers, "
               "https://xcb.freedesktop.org.\n"
               "\n"
               "The GNU C++ standard library (libstdc++)\n"
               "Used under the GNU General Public License, version 3, with the GCC Runtime "
               "Library Exception. The Free Software Foundation, https://gcc.gnu.org.\n"
               "\n"
               "Roll-up button, dockable toolbars, utility procedures, folder browser, rulers, "
               "system-wide hot keys (version 2.1)\n"
               "The program's own parts, under the same terms as the program. "
               "The Snapholme developers, https://snapholme.invalid.\n"
               "\n"
               "Acknowledgements\n"
               "\n"
               "Thanks to the early users whose ideas shaped the capture of a window or control "
               "picked with the mouse and the capture of a rectangle dragged out on a frozen copy "
               "of the screen, and to everyone who reported problems and tried the fixes.\n"
               "\n"
               "Program Deficiencies (Known Problems)\n"
               "\n"
               "Desktop icons are sometimes missing from a rectangle capture: the screen was "
               "copied before the desktop had finished drawing itself again. The cure is a "
               "longer delay: open Edit, Preferences, Configuration and raise the delay time. "
               "Use the lowest value that still captures everything, since a long delay slows "
               "every capture down.\n"
               "\n"
               "Disclaimer\n"
               "\n"
               "Snapholme32 Lite is provided as is, without warranty of any kind, express or "
               "implied, including but not limited to the warranties of merchantability, fitness "
               "for a particular purpose and noninfringement. In no event shall the developers "
               "be liable for any claim, damages or other liability, whether in an action of "
               "contract, tort or otherwise, arising from, out of or in connection with the "
               "program or its use. You use it at your own risk.\n"
               "\n"
               "Enjoy,\n"
               "The Snapholme developers\n")
        .arg(qt);
}

// Builds from the inside out: the memo belongs to the frame and the frame to the dialog, so Qt
// deletes them all together with the dialog.
TComp::TComp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Comp"));
    setWindowTitle(QStringLiteral("Components/Acknowledgements/Disclaimer"));
    snap::SetHelpContext(this, 60);
    setFont(ArialPx(13));

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);

    Memo1 = new QPlainTextEdit(bevel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Components, acknowledgements and disclaimer"));
    Memo1->setFont(ArialPx(13, true));
    // Starts from the memo's own palette so that the other colour roles are kept. Background and
    // text are set as a pair: with only one fixed, a dark desktop theme could leave light text on
    // white.
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(palette);
    // A bar that is always there keeps the width for wrapping constant, whatever the length of the
    // text.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Wraps at the edge of the widget, so widening the dialog lays the paragraphs out again and no
    // sideways scrolling is needed for them.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Set after the font and wrap mode, though either could still change later; the text itself is
    // produced only here, at construction.
    Memo1->setPlainText(MemoText());
    auto* inner = new QVBoxLayout(bevel);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->addWidget(Memo1);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("&Ok"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Push buttons in a QDialog are auto-default unless told otherwise, which would let the Enter
    // key press this one.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TComp::BitBtn1Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // The stretch gives all extra height to the framed memo when the dialog is enlarged, while the
    // button row keeps its own.
    layout->addWidget(bevel, 1);
    layout->addLayout(buttons);

    // 608 by 404 with the window frame; the frame is the window manager's, so this is its inside.
    resize(600, 377);
    // With the focus in the memo, the arrow and page keys work on the text as soon as the dialog
    // opens, without a click first.
    Memo1->setFocus();
}

// Ends the dialog as rejected even though the button reads Ok, the same result QDialog gives for
// Escape. A caller must not take the result of exec() as a sign of consent.
void TComp::BitBtn1Click()
{
    reject();
}

void TComp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on each showing, so a position the user dragged the window to does not outlast hiding
    // it. The available geometry leaves out panels and taskbars where the desktop reports them,
    // and without a primary screen the window is not moved.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        CentreFrame(this, screen->availableGeometry());
}

} // namespace snap

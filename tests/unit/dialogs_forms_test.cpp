// The passive forms: splash, components dialog and information dialog, the palette notices'
// texts, and what every dialog shares (centred on the screen, fields named for assistive
// technologies).

#include "capture/IDlgUt.h"
#include "dialogs/About.h"
#include "dialogs/CompDlg.h"
#include "dialogs/Splash.h"
#include "documents/Iinfo16.h"
#include "documents/Iinfo256.h"
#include "support/FakeServices.h"
#include "toolkit/help/HelpContext.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace snap;

namespace {

// Shows the window and waits until it is active; the result is false when that does not happen
// within the time QTest allows. The focus checks below need it, because
// QApplication::focusWidget() is null while none of the program's windows is active.
bool ShowActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

TEST(PaletteNoticeTest, TheNoticesLineByLine)
{
    // The blanks at the line ends are part of the texts, as are the three after "represented."
    // further down: the comparison is exact. The Text functions join the same lines with newlines
    // and add none at the end.
    const QStringList lines16 = {
        "This application supports black and white and color images ranging ",
        "from 16 colors up to 16 million colors.",
        "",
        "As with any imaging system, attempting to display color images",
        "containing 256 colors or more in a 16 color environment may ",
        "produce less than satisfactory results. This situation is compounded ",
        "when attempting to display multiple images in a 16 color ",
        "environment. It is highly recommended that Windows is configured ",
        "to support more than 16 colors for best results.",
    };
    const QStringList lines256 = {
        "This application supports both shared and exclusive color palettes.",
        "",
        "Since multiple images may be displayed simultaneously in this ",
        "application, each image has been set to use a shared color ",
        "palette as opposed to an exclusive color palette.",
        "",
        "A shared color palette allows each image to share the same colors ",
        "thereby ensuring that the image is reasonably represented.   For ",
        "best results, each image should use an exclusive color palette. ",
        "However, by doing so, any other image being displayed would ",
        "become distorted or fuzzy.",
    };
    EXPECT_EQ(PaletteInfo16Lines(), lines16);
    EXPECT_EQ(PaletteInfo16Text(), lines16.join('\n'));
    EXPECT_EQ(PaletteInfo256Lines(), lines256);
    EXPECT_EQ(PaletteInfo256Text(), lines256.join('\n'));
}

TEST(InfoDialogTest, FieldsAreReadOnlyLowerCaseAndOkComesFirst)
{
    TInfoDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Image Information");
    EXPECT_EQ(snap::HelpContextOf(&dlg), 70);
    EXPECT_EQ(dlg.font().pixelSize(), 14);
    const struct {
        TInfoEdit* field;
        const char* caption;
        const char* hint;
    } fields[] = {
        {dlg.edName, "Name:", "Image name and path"},
        {dlg.edHeight, "Height:", "Height of the image"},
        {dlg.edWidth, "Width:", "Width of the image"},
        {dlg.edColors, "Colors:", "Number of colors (Current Screen Setting)"},
    };
    // Shown before the positions are compared, since the layout places the fields at that point.
    dlg.show();
    // Starts below zero so that a first field at y = 0 also counts as lower than the one before.
    int previousY = -1;
    for (const auto& f : fields) {
        SCOPED_TRACE(f.caption);
        EXPECT_TRUE(f.field->text().isEmpty());
        EXPECT_TRUE(f.field->isReadOnly());
        EXPECT_EQ(f.field->toolTip(), f.hint);
        EXPECT_EQ(f.field->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(f.field->palette().color(QPalette::Base), QColor(0, 0, 128));
        EXPECT_EQ(f.field->palette().color(QPalette::Text), QColor(Qt::white));
        const auto labels = dlg.findChildren<QLabel*>();
        // The caption is found by its buddy, so this also proves that the label belongs to the
        // field. The ASSERT that follows keeps the end iterator from being dereferenced.
        const auto label = std::find_if(labels.begin(), labels.end(),
                                        [&](QLabel* l) { return l->buddy() == f.field; });
        ASSERT_NE(label, labels.end());
        EXPECT_EQ((*label)->text(), f.caption);
        EXPECT_GT(f.field->y(), previousY);
        previousY = f.field->y();
    }

    dlg.edName->setText("Capture 3.BMP");
    EXPECT_EQ(dlg.edName->text(), "capture 3.bmp");
    // 2 to the power of 32, one more than an unsigned 32-bit number can hold: the field takes the
    // count as text and must not shorten it.
    dlg.edColors->setText("4294967296");
    EXPECT_EQ(dlg.edColors->text(), "4294967296");

    ASSERT_TRUE(ShowActive(&dlg));
    EXPECT_EQ(QApplication::focusWidget(), dlg.OKBtn);
    EXPECT_TRUE(dlg.OKBtn->isDefault());
    // Entering a field by Tab selects nothing.
    QTest::keyClick(dlg.OKBtn, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dlg.edName);
    EXPECT_FALSE(dlg.edName->hasSelectedText());
    // Return in a field presses the default button, which accepts the dialog and hides it.
    QTest::keyClick(dlg.edName, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The fields keep their texts between showings.
    EXPECT_EQ(dlg.edName->text(), "capture 3.bmp");
}

TEST(SplashTest, ShowsItsLabelsAndTakesNoInput)
{
    TSplashForm splash;
    EXPECT_EQ(splash.windowTitle(), "Introducing");
    EXPECT_EQ(snap::HelpContextOf(&splash), 100);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.size(), QSize(447, 323));
    EXPECT_EQ(TSplashForm::Picture().size(), QSize(202, 253));
    EXPECT_EQ(TSplashForm::Picture().format(), QImage::Format_Indexed8);
    EXPECT_EQ(splash.Label15->text(), "Capture Windows & Controls");
    EXPECT_EQ(splash.Label8->text(), "Lite Version");
    int bullets = 0;
    for (const QLabel* label : splash.findChildren<QLabel*>())
        bullets += label->text() == QString(QChar(0x2022));
    EXPECT_EQ(bullets, 4);

    splash.ShowNow();
    EXPECT_TRUE(splash.isVisible());
    // A disabled widget does not handle mouse and key events, so the click, Escape and Alt+F4
    // below must leave the splash on the screen.
    EXPECT_FALSE(splash.isEnabled());
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::keyClick(&splash, Qt::Key_Escape);
    QTest::keyClick(&splash, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(splash.isVisible());
}

TEST(ComponentsTest, MemoKeepsEditsAndItsPlaceBetweenOpenings)
{
    TComp comp;
    EXPECT_EQ(comp.windowTitle(), "Components/Acknowledgements/Disclaimer");
    EXPECT_EQ(snap::HelpContextOf(&comp), 60);
    EXPECT_FALSE(comp.Memo1->isReadOnly());
    EXPECT_TRUE(comp.Memo1->font().bold());
    const QString text = comp.Memo1->toPlainText();
    for (const char* part : {"Qt 6", "xcb", "Lesser General Public License", "MIT/X11", "own parts",
                             "Acknowledgements", "Program Deficiencies (Known Problems)",
                             "Edit, Preferences, Configuration", "Disclaimer", "without warranty"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(part))) << part;

    ASSERT_TRUE(ShowActive(&comp));
    EXPECT_EQ(QApplication::focusWidget(), comp.Memo1);
    QTest::keyClicks(comp.Memo1, "my note");
    // Halfway down, so that the place kept differs from both the top and the end.
    comp.Memo1->verticalScrollBar()->setValue(comp.Memo1->verticalScrollBar()->maximum() / 2);
    const int scrolled = comp.Memo1->verticalScrollBar()->value();
    // If the text fitted without scrolling, the value would be 0 and the comparison after
    // reopening would prove nothing.
    ASSERT_GT(scrolled, 0);
    QTest::mouseClick(comp.BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(comp.isVisible());
    // The button closes the dialog with Rejected, yet the note typed must stay: the memo's text
    // and place live in the dialog object and do not depend on an accepted result.
    EXPECT_EQ(comp.result(), QDialog::Rejected);

    ASSERT_TRUE(ShowActive(&comp));
    EXPECT_TRUE(comp.Memo1->toPlainText().contains("my note"));
    EXPECT_EQ(comp.Memo1->verticalScrollBar()->value(), scrolled);
    // Alt+O presses the button, which closes the dialog once the press has been shown.
    QTest::keyClick(comp.windowHandle(), Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !comp.isVisible(); }, 10000));
}

// Every dialog stands in the middle of the screen and names every field and button for screen
// readers.
TEST(DialogStyleTest, CentredAndEveryControlHasAnAccessibleName)
{
    // Owns the dialogs, which have no parent, and deletes them when the test ends.
    std::vector<std::unique_ptr<QWidget>> dialogs;
    // The About box is given made-up system data, so it does not depend on the machine.
    dialogs.emplace_back(new TAboutBox1(std::make_shared<snap::TFakeSystemInfo>()));
    dialogs.emplace_back(new TComp);
    dialogs.emplace_back(new TInfoDlg);
    dialogs.emplace_back(new TSplashForm);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        // Centres are whole pixels, so an odd size can put each axis off by one: 1 across plus 1
        // down makes the 2 allowed. The window frame counts as part of the dialog.
        EXPECT_LE((dialog->frameGeometry().center() - centre).manhattanLength(), 2);
        QList<QWidget*> controls;
        // Searches the whole tree below the dialog, not just its direct children. Buttons, line
        // edits and plain text edits must have a name; labels are left out.
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QPlainTextEdit*>(w))
                controls << w;
        }
        for (QWidget* w : controls) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            // The & that marks a shortcut and blanks do not count as a name: "&OK" leaves "OK",
            // while a lone "&" leaves nothing and fails.
            EXPECT_FALSE(a->text(QAccessible::Name).remove('&').trimmed().isEmpty())
                << w->objectName().toStdString();
        }
        // Hidden before the next one is shown, so that one dialog is on the screen at a time.
        dialog->hide();
    }
}

} // namespace

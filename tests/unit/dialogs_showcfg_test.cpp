// The configuration dialog: its controls, the load-show-store cycle, what acts at once and what
// only on OK, the conversions and every failure, and the two folder browsers.

#include "MainFormFixture.h"

#include "dialogs/Showcfg.h"
#include "toolkit/controls/BrowseDr.h"
#include "toolkit/controls/Spin.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/toolbars/XToolBar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace snap;
using namespace snaptest;

namespace {

// The baseline settings. Tests compare ReadIni() with these bytes to show that nothing was
// written, and many expected values come from here: a delay of 800, Auto Save on, images in
// /srv/shots.
const QByteArray kStored = "[Program Options]\n"
                           "Program Directory=/opt/snap\n"
                           "File Directory=/srv/shots\n"
                           "Delay Time=800\n"
                           "Auto Save=1\n";

// Runs each test's user as a callback in place of the dialog's modal loop, so a test can inspect
// and work the open dialog synchronously and then choose how it closes. Only the Escape and Enter
// test leaves the seam empty and runs the real loop.
class ConfigTest : public MainFormTest {
protected:
    // The file has to be there before the main window is, because the window reads it when
    // activated.
    void BeforeCreate() override { WriteIni(kStored); }
    // Both seams are static and would carry over into the next test, so they are cleared here even
    // when a test ended early.
    void TearDown() override
    {
        TViewModifyDlg::ModalSeam = nullptr;
        TBrowseDirectorySeam::Remove();
        MainFormTest::TearDown();
    }

    // Opens the dialog from the menu; the user works it and closes it with the result given.
    void Configure(const std::function<int(TViewModifyDlg&)>& user)
    {
        // Captures by reference, so the seam is valid only while the Click below runs; that is why
        // it is emptied straight afterwards.
        TViewModifyDlg::ModalSeam = [&](TViewModifyDlg& d) {
            seen = &d;
            return user(d);
        };
        Click(TMainItem::ShowConfig1);
        TViewModifyDlg::ModalSeam = nullptr;
    }
    // Clicks the arrow button itself, so a step takes the same path as a user's. Static, so the
    // capture-free lambdas can call it.
    static void Up(TViewModifyDlg& d, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(d.SpinButton1->UpButton(), Qt::LeftButton);
    }
    static void Down(TViewModifyDlg& d)
    {
        QTest::mouseClick(d.SpinButton1->DownButton(), Qt::LeftButton);
    }
    // The flags of toolbars 1 to 5 in that order. Comparing with QList<bool>(5, x) therefore
    // demands that all five agree.
    QList<bool> AutoSavePositions() const
    {
        QList<bool> out;
        for (TXToolBar* bar :
             {form->ToolBar(TMainToolBar::XToolBar1), form->ToolBar(TMainToolBar::XToolBar2),
              form->ToolBar(TMainToolBar::XToolBar3), form->ToolBar(TMainToolBar::XToolBar4),
              form->ToolBar(TMainToolBar::XToolBar5)})
            out.append(bar->AutoSavePosition);
        return out;
    }
    // What the next capture waits in all before its grab: half the delay the window holds (a
    // long wait is taken in whole seconds, for the countdown in the title).
    std::uint64_t NextCaptureWaits()
    {
        // The clock keeps every wait it was asked for, so older ones are dropped before the
        // capture is triggered. Summing makes the result independent of how the wait was split: a
        // delay of 1234 gives 617 either way.
        clock->waits.clear();
        Click(TMainItem::Desktop1);
        std::uint64_t total = 0;
        for (std::uint32_t wait : clock->waits)
            total += wait;
        return total;
    }
    // The texts of all messages recorded so far, not just the latest. Tests that provoke an error
    // in each round of a loop clear the record first.
    QStringList Errors() const
    {
        QStringList out;
        for (const TShownMessage& m : snap::TMessageSeam::Shown())
            out.append(m.Text);
        return out;
    }

    // The dialog of the latest opening, null until one has opened. Expectations inside a callback
    // prove nothing if it never ran, which is what checking this against null rules out.
    TViewModifyDlg* seen = nullptr;
};

} // namespace

TEST_F(ConfigTest, ControlsTextsHintsTabOrderAndLook)
{
    Configure([](TViewModifyDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Configuration");
        EXPECT_EQ(d.font().family(), "Arial");
        EXPECT_EQ(d.font().pixelSize(), 13);
        EXPECT_EQ(d.Label1->text(), "Program Directory:");
        EXPECT_EQ(d.Label2->text(), "File Directory:");
        EXPECT_EQ(d.GroupBox1->title(), "Screen Delay Time");
        EXPECT_EQ(d.Label3->text(), "Delay Time");
        EXPECT_EQ(d.Label4->text(), "(milliseconds)");
        EXPECT_EQ(d.Label7->text(),
                  "Set the screen refresh delay time to match the speed of your computer .  The "
                  "correct setting gives Snapholme sufficient time to view and capture the "
                  "underlying screen images.  Setting a long delay time will unecessarily slow "
                  "down Snapholme.");
        EXPECT_TRUE(d.Label7->wordWrap());
        EXPECT_EQ(d.CheckBox1->text(), "Auto Save ToolBar Position");
        EXPECT_EQ(d.CheckBox1->toolTip(), "Automatically save toolbar position");
        EXPECT_EQ(d.CheckBox1->statusTip(), "Automatically save toolbar position to registry");
        EXPECT_EQ(d.BitBtn1->toolTip(), "Select default program directory");
        EXPECT_EQ(d.BitBtn2->toolTip(), "Select default image file directory");
        EXPECT_EQ(d.SpinButton1->toolTip(), "Delay Time");
        EXPECT_EQ(d.OKBtn->text(), "&Ok");
        EXPECT_TRUE(d.OKBtn->isDefault());
        EXPECT_EQ(d.CancelBtn->text(), "&Cancel");
        for (QLineEdit* field : {d.DirField, d.FileDirField, d.DelayTimeField}) {
            EXPECT_EQ(field->palette().color(QPalette::Base), QColor(0, 0, 0x80));
            EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::white));
        }
        // Follows the focus chain round from the first field until it would return there. The
        // chain also holds widgets that Tab skips, such as labels, so only those accepting Tab
        // focus are collected.
        QList<QWidget*> chain;
        for (QWidget* w = d.DirField; chain.size() < 20; w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus)
                chain.append(w);
            if (w->nextInFocusChain() == d.DirField)
                break;
        }
        EXPECT_EQ(chain, (QList<QWidget*>{d.DirField, d.BitBtn1, d.FileDirField, d.BitBtn2,
                                          d.DelayTimeField, d.SpinButton1, d.CheckBox1, d.OKBtn,
                                          d.CancelBtn}));
        return int(mrCancel);
    });
    ASSERT_NE(seen, nullptr);
    // Created once: the next opening shows the same dialog.
    TViewModifyDlg* first = seen;
    Configure([](TViewModifyDlg&) { return int(mrCancel); });
    EXPECT_EQ(seen, first);
}

// Opening the dialog already moves the stored program folder, delay and Auto Save into the window,
// and Cancel does not undo that. The image folder is taken only on OK, so the window still holds
// /srv/shots although the field showed /srv/other. The typed "/typed" and "42" are dropped.
TEST_F(ConfigTest, CancelWritesNothingAndLeavesTheFolderButTakesTheStoredValues)
{
    // The file changes behind the window, which read kStored when it was activated.
    const QByteArray changed = "[Program Options]\n"
                               "Program Directory=/opt/other\n"
                               "File Directory=/srv/other\n"
                               "Delay Time=300\n"
                               "Auto Save=0\n";
    // Every value differs from kStored, so each one held at the end shows which of the two
    // readings it came from.
    WriteIni(changed);
    Configure([](TViewModifyDlg& d) {
        EXPECT_EQ(d.DirField->text(), "/opt/other");
        EXPECT_EQ(d.FileDirField->text(), "/srv/other");
        EXPECT_EQ(d.DelayTimeField->text(), "300");
        EXPECT_FALSE(d.CheckBox1->isChecked());
        d.DirField->setText("/typed");
        d.DelayTimeField->setText("42");
        return int(mrCancel);
    });
    EXPECT_EQ(ReadIni(), changed);
    EXPECT_TRUE(Errors().isEmpty());
    const TProgramOptions held = WrittenAtExit();
    EXPECT_EQ(held.FileDirectory, "/srv/shots");
    EXPECT_EQ(held.DelayTime, 300);
    EXPECT_EQ(held.ProgramDirectory, "/opt/other");
    EXPECT_FALSE(held.AutoSave);
}

// Each step changes the window's delay at once, without OK, while the file stays as it was. From
// 800, three up and one down give 802.
TEST_F(ConfigTest, SpinStepsActAtOnceAndCancelKeepsThem)
{
    Configure([](TViewModifyDlg& d) {
        Up(d, 3);
        EXPECT_EQ(d.DelayTimeField->text(), "803");
        Down(d);
        EXPECT_EQ(d.DelayTimeField->text(), "802");
        // A typed value is where the next step starts, and the delay may go below zero.
        d.DelayTimeField->setText("  $1");
        // "$1" is hexadecimal 1 and the leading blanks are skipped, so two steps down give -1 and
        // the three up that follow give 2. Half of that is the wait of 1 expected at the end.
        Down(d);
        Down(d);
        EXPECT_EQ(d.DelayTimeField->text(), "-1");
        Up(d, 3);
        return int(mrCancel);
    });
    EXPECT_EQ(ReadIni(), kStored);
    EXPECT_EQ(NextCaptureWaits(), 1u); // a delay of 2
}

TEST_F(ConfigTest, OkStoresTheTypedValues)
{
    // Accepted forms: leading blanks, a plus or minus sign, and $ for hexadecimal, up to both ends
    // of the 32-bit range. The file gets plain decimal whatever was typed, so "$10" is written as
    // 16.
    const struct {
        const char* typed;
        std::int32_t delay;
        const char* written;
    } kRows[] = {
        {"1500", 1500, "1500"},
        {"-5", -5, "-5"},
        {"$10", 16, "16"},
        {"  +7", 7, "7"},
        {"$7fffffff", 2147483647, "2147483647"},
        {"-2147483648", -2147483648, "-2147483648"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.typed);
        Configure([&](TViewModifyDlg& d) {
            // The blanks at both ends must survive being stored. The file keeps them by putting
            // the value in quotes, as expected below.
            d.DirField->setText(" /with blanks/ ");
            d.FileDirField->setText("/tmp/Shots/");
            d.DelayTimeField->setText(row.typed);
            d.CheckBox1->setChecked(false);
            return int(mrOk);
        });
        EXPECT_TRUE(Errors().isEmpty());
        EXPECT_EQ(Panel(1), "/tmp/Shots/");
        EXPECT_EQ(AutoSavePositions(), QList<bool>(5, false));
        const QByteArray ini = ReadIni();
        // The line end is part of the match; without it "Delay Time=7" would also be found in a
        // line holding 70.
        EXPECT_TRUE(ini.contains(QByteArray("Delay Time=") + row.written + "\n")) << ini.data();
        EXPECT_TRUE(ini.contains("Auto Save=0\n"));
        EXPECT_TRUE(ini.contains("File Directory=/tmp/Shots/\n"));
        EXPECT_TRUE(ini.contains("Program Directory=\" /with blanks/ \"\n")) << ini.data();
        // Puts Auto Save=1 back, so the next opening checks the box again and unchecking it is a
        // real change in every round.
        WriteIni(kStored);
    }
    // New images are named in the new folder.
    Configure([](TViewModifyDlg& d) {
        d.FileDirField->setText("/tmp/Shots");
        return int(mrOk);
    });
    // The folder was entered without a trailing slash, yet the caption has one between folder and
    // name.
    Click(TMainItem::FileNewItem);
    EXPECT_EQ(Newest()->Caption(), "/tmp/Shots/Unnamed 1");
}

// OK takes the program folder first and then converts the delay. A failed conversion ends the work
// there, so the image folder, the panel and the file stay untouched.
TEST_F(ConfigTest, DelayThatIsNoIntegerOnOkFailsAfterTheProgramFolderWasTaken)
{
    // Near misses of the accepted forms: a trailing blank, where a leading one is allowed, 0x
    // instead of $, one past the largest 32-bit value, and $ without digits.
    for (const char* typed : {"abc", "", "12 ", "0x10", "2147483648", "$"}) {
        SCOPED_TRACE(typed);
        // The record is shared by all rounds; without this the count of exactly one message would
        // fail from the second row on.
        TMessageSeam::Shown().clear();
        Configure([&](TViewModifyDlg& d) {
            d.DirField->setText("/typed/program");
            d.FileDirField->setText("/typed/images");
            d.DelayTimeField->setText(typed);
            d.CheckBox1->setChecked(true);
            return int(mrOk);
        });
        // Stops the test here if there is no message, since the next lines index the first one.
        ASSERT_EQ(Errors().size(), 1);
        EXPECT_EQ(Errors()[0], QStringLiteral("'%1' is not a valid integer value.").arg(typed));
        EXPECT_EQ(TMessageSeam::Shown()[0].Title, "Snapholme");
        EXPECT_NE(Panel(1), "/typed/images");
        EXPECT_EQ(ReadIni(), kStored);
    }
    // What the window holds afterwards: the program folder taken, the rest as stored.
    const TProgramOptions held = WrittenAtExit();
    EXPECT_EQ(held.ProgramDirectory, "/typed/program");
    EXPECT_EQ(held.DelayTime, 800);
    EXPECT_EQ(held.FileDirectory, "/srv/shots");
}

// A step converts the field, takes the result as the window's delay and then adds or subtracts 1.
// Text that does not convert leaves the stored 800. With "2147483647" the conversion succeeds and
// only the addition fails, so the window holds 2147483647.
TEST_F(ConfigTest, SpinFailuresLeaveTheDelayAndTheField)
{
    const struct {
        const char* field;
        bool up;
        std::int32_t delay; // after the failed step
        const char* message;
    } kRows[] = {
        {"abc", true, 800, "'abc' is not a valid integer value."},
        {"", false, 800, "'' is not a valid integer value."},
        {"2147483647", true, 2147483647, "Integer overflow."},
        {"-2147483648", false, -2147483648, "Integer overflow."},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.field);
        TMessageSeam::Shown().clear();
        Configure([&](TViewModifyDlg& d) {
            d.DelayTimeField->setText(row.field);
            QAbstractButton* arrow =
                row.up ? d.SpinButton1->UpButton() : d.SpinButton1->DownButton();
            // Press and release are sent apart because the step, and so the error, happens on the
            // press. The arrow must already be up again before the release arrives.
            QTest::mousePress(arrow, Qt::LeftButton);
            EXPECT_FALSE(arrow->isDown()) << "an error ends the hold";
            QTest::mouseRelease(arrow, Qt::LeftButton);
            EXPECT_EQ(d.DelayTimeField->text(), row.field);
            EXPECT_TRUE(d.isModal());
            return int(mrCancel);
        });
        EXPECT_EQ(Errors(), QStringList{row.message});
        // A delay below zero means no wait at all. The test for > 0 also keeps a negative half
        // from wrapping round to a huge unsigned number.
        const std::uint64_t halfDelay = row.delay / 2 > 0 ? std::uint64_t(row.delay / 2) : 0;
        EXPECT_EQ(NextCaptureWaits(), halfDelay);
    }
}

// Shows the order of work on OK: program folder, delay and Auto Save are taken into the window,
// then the file is written, and only then do the image folder, the panel and the toolbars follow.
// The failed write cuts off that last group.
TEST_F(ConfigTest, UnwritableSettingsSkipTheStepsAfterTheFailedWrite)
{
    // Held by pointer so the lock can be lifted in the middle of the test. Where the file cannot
    // be made immutable the test is skipped, not failed.
    auto locked = std::make_unique<TImmutableFile>(Ini());
    if (!locked->ok())
        GTEST_SKIP() << locked->why().toStdString();
    const QString panel = Panel(1);
    Configure([](TViewModifyDlg& d) {
        d.DirField->setText("/p");
        d.FileDirField->setText("/f");
        d.DelayTimeField->setText("99");
        // With signals on, unchecking the box would switch the toolbars off at once, and finding
        // them still on afterwards could not show that OK stopped short of them.
        d.CheckBox1->blockSignals(true); // only OK acts on it here
        d.CheckBox1->setChecked(false);
        d.CheckBox1->blockSignals(false);
        return int(mrOk);
    });
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("Unable to write to %1.").arg(Ini())});
    EXPECT_EQ(Panel(1), panel);
    EXPECT_EQ(AutoSavePositions(), QList<bool>(5, true));
    EXPECT_EQ(ReadIni(), kStored);
    // The values were taken before the write; the folder only after it.
    locked.reset();
    const TProgramOptions held = WrittenAtExit();
    EXPECT_EQ(held.ProgramDirectory, "/p");
    EXPECT_EQ(held.DelayTime, 99);
    EXPECT_FALSE(held.AutoSave);
    EXPECT_EQ(held.FileDirectory, "/srv/shots");
}

TEST_F(ConfigTest, TheCheckBoxActsAtOnceOnAllFiveToolbarsEvenWhenCancelled)
{
    Configure([this](TViewModifyDlg& d) {
        // Clicks near the left edge, where the box itself is drawn, and not in the middle of the
        // widget, which may lie beyond the text.
        QTest::mouseClick(d.CheckBox1, Qt::LeftButton, {}, QPoint(4, d.CheckBox1->height() / 2));
        EXPECT_FALSE(d.CheckBox1->isChecked());
        EXPECT_EQ(AutoSavePositions(), QList<bool>(5, false));
        return int(mrCancel);
    });
    EXPECT_EQ(AutoSavePositions(), QList<bool>(5, false));
    EXPECT_EQ(ReadIni(), kStored);
    EXPECT_FALSE(WrittenAtExit().AutoSave);
}

TEST_F(ConfigTest, OpeningWithTheStoredOnTurnsTheToolbarsOnAgainBeforeTheDialogShows)
{
    Configure([this](TViewModifyDlg& d) {
        QTest::mouseClick(d.CheckBox1, Qt::LeftButton, {}, QPoint(4, d.CheckBox1->height() / 2));
        EXPECT_EQ(AutoSavePositions(), QList<bool>(5, false));
        return int(mrCancel);
    });
    // The cancelled click left Auto Save=1 in the file, so loading it checks the box and its
    // handler turns the toolbars on. The callback runs in place of showing the dialog, so they are
    // on before the user could act.
    Configure([this](TViewModifyDlg&) {
        EXPECT_EQ(AutoSavePositions(), QList<bool>(5, true));
        return int(mrCancel);
    });
}

TEST_F(ConfigTest, TheMenuSetsTheCheckBoxFromAutoSaveBeforeTheFileIsRead)
{
    // AutoSave off in the window (the box turned it off at once), on in the file, and the box
    // left on: the next opening turns the box off from the window's value (turning the
    // toolbars off), then on again from the file.
    Configure([](TViewModifyDlg& d) {
        QTest::mouseClick(d.CheckBox1, Qt::LeftButton, {}, QPoint(4, d.CheckBox1->height() / 2));
        // Checks the box without its handler running, so box and window disagree: the box is on,
        // the window's AutoSave off.
        d.CheckBox1->blockSignals(true);
        d.CheckBox1->setChecked(true);
        d.CheckBox1->blockSignals(false);
        return int(mrCancel);
    });
    ASSERT_NE(seen, nullptr);
    QList<bool> changes;
    // The dialog is reused, so this connection sees the changes made during the next opening.
    // toggled is emitted only on a real change: had the box been left off, setting it to off would
    // go unnoticed and the list would be just {true}.
    QObject::connect(seen->CheckBox1, &QCheckBox::toggled, [&](bool on) { changes.append(on); });
    Configure([&](TViewModifyDlg&) { return int(mrCancel); });
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    EXPECT_TRUE(WrittenAtExit().AutoSave);
}

TEST_F(ConfigTest, WithoutTheSectionTheDefaultsShow)
{
    // Replaces the file after the window has read kStored, so the fields must come from a fresh
    // read. The folders tell the defaults from kStored; 800 and a checked box are the same in
    // both.
    WriteIni("[Other]\nKey=1\n");
    Configure([](TViewModifyDlg& d) {
        EXPECT_EQ(d.DirField->text(), QDir::homePath() + "/capture");
        EXPECT_EQ(d.FileDirField->text(), QDir::homePath() + "/capture/images");
        EXPECT_EQ(d.DelayTimeField->text(), "800");
        EXPECT_TRUE(d.CheckBox1->isChecked());
        return int(mrCancel);
    });
}

// Each browser remembers its own last choice and never looks at the edit field. The first image
// browse starts from Images under the program's folder, the second from the /tmp/Shots just
// chosen.
TEST_F(ConfigTest, BrowsersStartFromTheirOwnSelectionAndKeepTheChoice)
{
    TBrowseDirectorySeam::Install();
    // Answers are used up in the order of the browses: two for images, then two for the program
    // folder, the last of them in the second opening. nullopt stands for Cancel.
    TBrowseDirectorySeam::Answer(QStringLiteral("/tmp/Shots"));
    TBrowseDirectorySeam::Answer(std::nullopt);
    TBrowseDirectorySeam::Answer(QStringLiteral("/opt/prog"));
    TBrowseDirectorySeam::Answer(std::nullopt);
    const QString exe = app->ExeFolder();
    Configure([](TViewModifyDlg& d) {
        // Differs from the browser's selection on purpose: if the browser started from the field,
        // asked[0] would show this path.
        d.FileDirField->setText("/somewhere/else");
        QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
        EXPECT_EQ(d.FileDirField->text(), "/tmp/Shots");
        EXPECT_EQ(d.BrowseDirectoryDlg2->StatusText(), "/tmp/Shots");
        QTest::mouseClick(d.BitBtn2, Qt::LeftButton); // cancelled: the field stays
        EXPECT_EQ(d.FileDirField->text(), "/tmp/Shots");
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        EXPECT_EQ(d.DirField->text(), "/opt/prog");
        return int(mrCancel);
    });
    // The first opening was cancelled, so the field is loaded from the file again as /opt/snap,
    // while the browser still starts from /opt/prog.
    Configure([](TViewModifyDlg& d) {
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        EXPECT_EQ(d.DirField->text(), "/opt/snap") << "a cancelled browse leaves the field";
        return int(mrCancel);
    });
    const auto& asked = TBrowseDirectorySeam::Asked();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[0].Title, "Select a default folder for the captured images");
    EXPECT_EQ(asked[0].Selection, exe + "Images");
    EXPECT_EQ(asked[0].StatusText, "Dummy Text");
    EXPECT_EQ(asked[1].Selection, "/tmp/Shots");
    EXPECT_EQ(asked[2].Title, "Select a default folder for the application");
    EXPECT_EQ(asked[2].Selection, exe);
    EXPECT_TRUE(asked[2].EnableOKButton);
    EXPECT_EQ(asked[3].Selection, "/opt/prog");
}

TEST_F(ConfigTest, TheRealDialogClosesWithEscapeAsCancelAndEnterAsOk)
{
    QString focused;
    // Has to be called before the menu click, which does not return until the dialog closes; the
    // timer then fires inside the dialog's own event loop. key and delay are copied because this
    // call has long returned by that time.
    const auto answer = [&](Qt::Key key, const QString& delay) {
        QTimer::singleShot(20, [&focused, key, delay] {
            auto* d = qobject_cast<TViewModifyDlg*>(QApplication::activeModalWidget());
            if (!d) {
                ADD_FAILURE() << "no modal dialog";
                return;
            }
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            d->DelayTimeField->setText(delay);
            // Escape goes to the dialog, but Enter goes to the delay field, to show that it
            // reaches the default OK button from inside an edit.
            QTest::keyClick(key == Qt::Key_Escape ? static_cast<QWidget*>(d) : d->DelayTimeField,
                            key);
        });
        // Never hang the run on a box that did not close.
        QTimer::singleShot(3000, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->done(QDialog::Rejected);
        });
    };
    answer(Qt::Key_Escape, QStringLiteral("1234"));
    Click(TMainItem::ShowConfig1);
    // The focus starts on OK, although the program folder comes first in the tab order.
    EXPECT_EQ(focused, "OKBtn");
    EXPECT_EQ(ReadIni(), kStored);
    EXPECT_FALSE(QApplication::activeModalWidget());

    answer(Qt::Key_Return, QStringLiteral("1234"));
    Click(TMainItem::ShowConfig1);
    EXPECT_EQ(focused, "OKBtn");
    EXPECT_TRUE(ReadIni().contains("Delay Time=1234"));
    EXPECT_EQ(NextCaptureWaits(), 617u);
}

// Three of the keys in CR LF lines, the last of them ending in a lone CR, Auto Save missing:
// the key the dialog adds goes on a line of its own, so the user's delay survives OK and Exit.
class ConfigLoneCrTest : public ConfigTest {
protected:
    void BeforeCreate() override
    {
        WriteIni("[Program Options]\r\nProgram Directory=/opt/snap\r\n"
                 "File Directory=/srv/shots\r\nDelay Time=5\r");
    }
};

TEST_F(ConfigLoneCrTest, DelayTimeKeepsItsValueAfterOkAndExit)
{
    Configure([](TViewModifyDlg&) { return int(mrOk); });
    // Compared byte for byte: the lone CR already ends the delay's line, so the new key follows it
    // directly, and its own line ends in CR LF like the earlier ones. The missing key is stored as
    // 1, the default.
    EXPECT_EQ(ReadIni(), "[Program Options]\r\nProgram Directory=/opt/snap\r\n"
                         "File Directory=/srv/shots\r\nDelay Time=5\rAuto Save=1\r\n");
    // As the dialog closes the main window is activated again and reads the file.
    Reactivate();
    Click(TMainItem::FileExitItem);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    // The fallback of 800 differs from the stored 5, so a key that was lost or could not be read
    // would be noticed.
    EXPECT_EQ(TIniFile(Ini()).ReadInteger(QStringLiteral("Program Options"),
                                          QStringLiteral("Delay Time"), 800),
              5);
    EXPECT_TRUE(ReadIni().contains("Delay Time=5\r")) << ReadIni().constData();
}

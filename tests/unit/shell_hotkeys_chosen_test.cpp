// The hot keys as the user meets them: chosen in Capture Options (pressed, one chord or none,
// never one key for two captures), registered at once, named by the menus, the roll-up caption,
// the about box and the help; keys another program held are tried again and taken over when it
// lets go, and the user is told.

#include "MainFormFixture.h"

#include "dialogs/About.h"
#include "dialogs/CaptureOptions.h"
#include "toolkit/components/SysHot.h"
#include "toolkit/components/WinRoll.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/help/HelpViewer.h"

#include <QFile>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QtTest/QTest>

using namespace snap;
using namespace snaptest;

namespace {

// toCombined() packs modifiers and key into one int, the form in which the fake hot key service
// lists, refuses and presses keys. A chord can therefore stand beside a plain Qt::Key_F7 in the
// same map or set.
const int kCtrlShiftF5 = (Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_F5).toCombined();
const int kAltP = (Qt::AltModifier | Qt::Key_P).toCombined();
// The order is that of the ids in the fake's registered map: index 0 is id 0 with F7 by default,
// index 3 is id 3 with F10. Loops that pair the two depend on it.
constexpr TMainItem kItems[] = {TMainItem::Desktop1, TMainItem::Area1,
                                TMainItem::CaptureWindoworControl1, TMainItem::CaptureIcon1};

// A retry timer the test fires itself.
struct TFakeRetryTimer : IHotKeyRetryTimer {
    // Only notes the request and the delay asked for. No clock runs, so a retry happens exactly
    // when a test calls Fire().
    void Start(int ms) override
    {
        running = true;
        interval = ms;
    }
    void Stop() override { running = false; }
    bool Running() const override { return running; }
    // With no retry pending the assertion leaves this function before OnTimeout, but the calling
    // test goes on with a failure recorded. Fire() doesn't clear running: the timer counts as
    // running until the code under test calls Stop().
    void Fire()
    {
        ASSERT_TRUE(running) << "no retry was due";
        OnTimeout();
    }
    bool running = false;
    int interval = 0;
};

// Adds real about, options and help objects to the main window fixture and puts a hand-fired timer
// in place of the retry timer. Tests act through menu clicks and the dialog seam, then compare the
// fake's registrations with the texts shown to the user.
class HotKeysChosenTest : public MainFormTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that the hot key component gets the fake timer when the
        // window is built.
        TSysHotKey::RetryTimerSeam = [this] {
            auto timer = std::make_unique<TFakeRetryTimer>();
            // Ownership goes to the caller with the returned pointer; retry only observes. It is
            // valid as long as the component keeps that timer, and each further call of the seam
            // points it at the newest one.
            retry = timer.get();
            return timer;
        };
        MainFormTest::SetUp();
        about = std::make_unique<TAboutBox1>(fakes->services.System);
        options = std::make_unique<TCaptureOptionsDlg>();
        dialogs.AboutBox1 = about.get();
        dialogs.CaptureOptionsDlg = options.get();
        dialogs.Help = &help;
        form->HandOver(dialogs);
    }
    void TearDown() override
    {
        // Both seams are static and outlive the fixture, and this one captures this. Left set, it
        // would let a later test call into a destroyed object.
        TSysHotKey::RetryTimerSeam = nullptr;
        TCaptureOptionsDlg::ModalSeam = nullptr;
        // The form was handed raw pointers to both dialogs, so the base teardown has to come
        // before they are deleted.
        MainFormTest::TearDown();
        options.reset();
        about.reset();
    }
    // Opens Capture Options from the menu; the user works it and clicks OK, as a user does.
    void ChooseAndOk(const std::function<void(TCaptureOptionsDlg&)>& user)
    {
        // Takes the place of the modal loop: it runs the user's steps, clicks OK and reads the
        // result the dialog reached. If the dialog refuses OK, its result isn't Accepted and the
        // menu handler is told mrCancel, as if the user had then given up.
        TCaptureOptionsDlg::ModalSeam = [&](TCaptureOptionsDlg& d) {
            user(d);
            d.OKBtn->click();
            return d.result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
        };
        Click(TMainItem::CaptureOptions1);
        // The lambda holds a reference to this function's user argument, so it must not stay
        // installed after the return.
        TCaptureOptionsDlg::ModalSeam = nullptr;
    }
    // The key the user presses into a capture's key field.
    static void PressInto(TCaptureOptionsDlg& d, TCaptureKind kind, Qt::Key key,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeySequenceEdit* edit = d.HotKeyEdit(kind);
        edit->setFocus();
        QTest::keyClick(edit, key, modifiers);
    }
    QString RolledUpCaption()
    {
        // The caption is read only while the window is rolled up. Unrolling again lets the caller
        // go on with the normal title, and the Pump after each change lets pending events finish
        // first.
        form->findChild<TWinRoller*>()->SetRoller(true);
        Pump();
        const QString caption = form->windowTitle();
        form->findChild<TWinRoller*>()->SetRoller(false);
        Pump();
        return caption;
    }
    QString HelpText()
    {
        // The help file is put in the test's folder before the menu item opens it. QFile::copy
        // doesn't overwrite, so a second call in one test keeps the first copy.
        QFile::copy(QStringLiteral(SNAP_SOURCE_DIR "/src/dialogs/help/SNAPHOLME.HLP"),
                    folder.filePath(QStringLiteral("SNAPHOLME.HLP")));
        Click(TMainItem::Contents1);
        return help.Window()->Browser()->toPlainText();
    }

    THelpSystem help;
    std::unique_ptr<TAboutBox1> about;
    std::unique_ptr<TCaptureOptionsDlg> options;
    // Not owned; null until the seam has been called.
    TFakeRetryTimer* retry = nullptr;
};

class HotKeysHeldAtStartTest : public HotKeysChosenTest {
protected:
    // Filled in before the window exists, so the very first registration already meets the two
    // refusals.
    void BeforeCreate() override { fakes->hotKeys->heldElsewhere = {Qt::Key_F7, Qt::Key_F10}; }
};

} // namespace

TEST_F(HotKeysChosenTest, DefaultsKeepEveryTextAsItWas)
{
    EXPECT_EQ(
        fakes->hotKeys->registered,
        (QMap<int, int>{{0, Qt::Key_F7}, {1, Qt::Key_F8}, {2, Qt::Key_F9}, {3, Qt::Key_F10}}));
    const char* shortcuts[] = {"F7", "F8", "F9", "F10"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->Item(kItems[i])->shortcut().toString(), shortcuts[i]);
    EXPECT_EQ(RolledUpCaption(), "Capture Desktop: F7  Area: F8  Window: F9  Icon: F10");
    EXPECT_EQ(form->windowTitle(), "Snapholme32 Lite");
    EXPECT_EQ(about->HotKeysText(), "Capture Desktop: F7  Area: F8  Window: F9  Icon: F10");
    EXPECT_FALSE(retry->Running()) << "nothing to try again";
    const QString text = HelpText();
    EXPECT_TRUE(text.contains("Capture Desktop (F7) captures the whole screen"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Capture Icon (F10)"));
}

TEST_F(HotKeysChosenTest, ChosenByPressingStoredRegisteredAtOnceAndNamedEverywhere)
{
    ChooseAndOk([](TCaptureOptionsDlg& d) {
        EXPECT_EQ(d.HotKeyEdit(TCaptureKind::Desktop)->keySequence().toString(), "F7");
        PressInto(d, TCaptureKind::Desktop, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        // One chord: a second key replaces nothing and adds nothing.
        PressInto(d, TCaptureKind::Area, Qt::Key_P, Qt::AltModifier);
        // None leaves the capture without any registration: id 3 is missing from the map below,
        // not present with key 0.
        d.HotKeyNoneButton(TCaptureKind::Icon)->click();
    });
    EXPECT_TRUE(Shown().isEmpty());
    // The four lines must follow each other in this order, so the untouched F9 is written out
    // along with the changed keys.
    EXPECT_TRUE(ReadIni().contains("Desktop Key=Ctrl+Shift+F5\nArea Key=Alt+P\nWindow Key=F9\n"
                                   "Icon Key=None\n"))
        << ReadIni().toStdString();
    EXPECT_EQ(fakes->hotKeys->registered,
              (QMap<int, int>{{0, kCtrlShiftF5}, {1, kAltP}, {2, Qt::Key_F9}}));

    // The old keys do nothing, in the main window either; the new ones run the captures.
    EXPECT_EQ(form->Item(TMainItem::Desktop1)->shortcut(), QKeySequence(kCtrlShiftF5));
    EXPECT_TRUE(form->Item(TMainItem::CaptureIcon1)->shortcut().isEmpty());
    // Grabs add up over the test, so the checks compare with this count. The Pump after each press
    // matters for F7 too: without it a capture still waiting in the event queue would go
    // unnoticed.
    const int before = fakes->screen->grabs.size();
    fakes->hotKeys->Press(Qt::Key_F7);
    Pump();
    EXPECT_EQ(fakes->screen->grabs.size(), before);
    fakes->hotKeys->Press(kCtrlShiftF5);
    Pump(5);
    EXPECT_EQ(fakes->screen->grabs.size(), before + 1) << "Ctrl+Shift+F5 captures the desktop";

    EXPECT_EQ(RolledUpCaption(),
              "Capture Desktop: Ctrl+Shift+F5  Area: Alt+P  Window: F9  Icon: none");
    EXPECT_EQ(about->HotKeysText(),
              "Capture Desktop: Ctrl+Shift+F5  Area: Alt+P  Window: F9  Icon: none");
    const QString text = HelpText();
    EXPECT_TRUE(text.contains("Capture Desktop (Ctrl+Shift+F5) captures the whole screen"));
    EXPECT_TRUE(text.contains("Capture Area (Alt+P)"));
    EXPECT_FALSE(text.contains("(F7)"));

    // The next run starts with them.
    Destroy();
    // Emptied so that the map checked next can come only from the new window, which has to read
    // the keys back from the settings file.
    fakes->hotKeys->registered.clear();
    Create();
    EXPECT_EQ(fakes->hotKeys->registered,
              (QMap<int, int>{{0, kCtrlShiftF5}, {1, kAltP}, {2, Qt::Key_F9}}));
}

TEST_F(HotKeysChosenTest, OneKeyForTwoCapturesIsRefusedAndNothingChanges)
{
    // Starts as true so that the test fails if the dialog never opens and the seam never runs.
    bool accepted = true;
    TCaptureOptionsDlg::ModalSeam = [&](TCaptureOptionsDlg& d) {
        PressInto(d, TCaptureKind::Icon, Qt::Key_F8);
        d.OKBtn->click();
        accepted = d.result() == QDialog::Accepted;
        return int(mrCancel); // the user gives up
    };
    const QByteArray before = ReadIni();
    Click(TMainItem::CaptureOptions1);
    EXPECT_FALSE(accepted);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown()[0].Text, "F8 is the key of both Capture Area and Capture Icon: a key can "
                               "start only one capture. Choose another key for one of them, or "
                               "None.");
    EXPECT_EQ(ReadIni(), before);
    // Id 3 is Capture Icon: the refused F8 has not displaced its F10.
    EXPECT_EQ(fakes->hotKeys->registered.value(3), Qt::Key_F10);
}

TEST_F(HotKeysChosenTest, StoredKeysReadBackAndBadOnesTakeTheirDefault)
{
    // Each row pairs the stored text with the key Capture Desktop should read, 0 meaning no key.
    // Case and surrounding blanks don't matter. An empty text isn't None: it gives the default F7,
    // as do two chords in sequence and text that names no key.
    const struct {
        const char* stored;
        int read;
    } kRows[] = {
        {"F7", Qt::Key_F7},
        {"ctrl+shift+f5", kCtrlShiftF5},
        {" None ", 0},
        {"none", 0},
        {"", Qt::Key_F7},
        {"Ctrl+A, B", Qt::Key_F7},
        {"Nonsense+", Qt::Key_F7},
        {"F8", 0} /* Capture Area's already */,
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.stored);
        // Only the Desktop key is written, so Area comes from its default F8. That is what makes
        // the F8 row a clash: index 0 is settled first and keeps the key, index 1 ends at 0.
        WriteIni(QByteArray("[Capture Options]\nDesktop Key=") + row.stored + "\n");
        // Area keeps F8 by default; a Desktop F8 loses to it only when it comes second...
        TCaptureOptions o = TCaptureOptions::Load(TIniFile(Ini()));
        if (QByteArray(row.stored) == "F8") {
            EXPECT_EQ(o.HotKeys[0], Qt::Key_F8) << "the first capture keeps it";
            EXPECT_EQ(o.HotKeys[1], 0) << "the second goes without";
        } else {
            EXPECT_EQ(o.HotKeys[0], row.read);
        }
    }
}

TEST_F(HotKeysHeldAtStartTest, HeldKeysAreToldOnceTriedAgainAndTakenOverWhenFreed)
{
    const QString taken = "F7 and F10 are held by another program or the desktop's key "
                          "settings: they capture only while Snapholme32 has the focus";
    EXPECT_EQ(Panel(0), taken);
    EXPECT_EQ(about->HotKeysText(),
              "Capture Desktop: F7  Area: F8  Window: F9  Icon: F10\n" + taken);
    ASSERT_TRUE(retry->Running());
    EXPECT_EQ(retry->interval, TSysHotKey::RetryInterval);

    // Still held: one attempt for the two missing keys only, and nothing more said.
    fakes->hotKeys->batches.clear();
    // Blanked by hand so that a repeated message would show. The panel must still be empty after
    // the failed retry.
    StatusBar()->SetPanelText(0, QString());
    retry->Fire();
    // The outer list has one entry per attempt, the inner one the keys asked for. F8 and F9 are
    // already registered and must not be requested again.
    EXPECT_EQ(fakes->hotKeys->batches, QList<QList<int>>{(QList<int>{Qt::Key_F7, Qt::Key_F10})});
    EXPECT_EQ(Panel(0), "");

    // The other program lets F7 go: taken at the next retry, said, and the about box follows.
    fakes->hotKeys->heldElsewhere.remove(Qt::Key_F7);
    retry->Fire();
    EXPECT_EQ(fakes->hotKeys->registered.value(0), Qt::Key_F7);
    EXPECT_EQ(Panel(0), "F7 is free again: it captures from any program");
    EXPECT_EQ(about->HotKeysText(),
              "Capture Desktop: F7  Area: F8  Window: F9  Icon: F10\nF10 is held by another "
              "program or the desktop's key settings: it captures only while Snapholme32 has "
              "the focus");
    const int before = fakes->screen->grabs.size();
    fakes->hotKeys->Press(Qt::Key_F7);
    Pump(5);
    EXPECT_GT(fakes->screen->grabs.size(), before) << "F7 runs Capture Desktop now";

    // F10 is freed while the user is in another program: coming back takes it at once.
    fakes->hotKeys->heldElsewhere.clear();
    // The signal is emitted directly to imitate the return from another program. Fire() isn't
    // called here, so the activation alone has to bring about the attempt.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(fakes->hotKeys->registered.value(3), Qt::Key_F10);
    EXPECT_EQ(Panel(0), "F10 is free again: it captures from any program");
    EXPECT_FALSE(retry->Running()) << "every key is the program's";
    EXPECT_EQ(about->HotKeysText(), "Capture Desktop: F7  Area: F8  Window: F9  Icon: F10");
}

TEST_F(HotKeysChosenTest, ChosenKeyHeldElsewhereIsToldAtOkAndTriedAgain)
{
    // Set after the window was built, so all four defaults were registered at start and only the
    // newly chosen chord is refused.
    fakes->hotKeys->heldElsewhere = {kCtrlShiftF5};
    ChooseAndOk([](TCaptureOptionsDlg& d) {
        PressInto(d, TCaptureKind::Desktop, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    });
    EXPECT_EQ(Panel(0), "Ctrl+Shift+F5 is held by another program or the desktop's key "
                        "settings: it captures only while Snapholme32 has the focus");
    // A refused choice doesn't fall back to the old key: id 0 has no registration at all until a
    // retry succeeds.
    EXPECT_FALSE(fakes->hotKeys->registered.contains(0));
    EXPECT_FALSE(fakes->hotKeys->registered.values().contains(Qt::Key_F7)) << "F7 given back";
    ASSERT_TRUE(retry->Running());
    fakes->hotKeys->heldElsewhere.clear();
    retry->Fire();
    EXPECT_EQ(fakes->hotKeys->registered.value(0), kCtrlShiftF5);
    EXPECT_EQ(Panel(0), "Ctrl+Shift+F5 is free again: it captures from any program");
}

namespace {

class HotKeysFocusOnlyTest : public HotKeysChosenTest {
protected:
    void BeforeCreate() override
    {
        // Capabilities and settings must both be in place before the window is created, since the
        // hint is already in the panel when the test body starts.
        fakes->services.Capabilities.GlobalHotKeys = false;
        fakes->hotKeys->heldElsewhere = {Qt::Key_F8}; // as a session without them refuses all
        WriteIni("[Capture Options]\nDesktop Key=Ctrl+Shift+F5\nIcon Key=None\n");
    }
};

} // namespace

TEST_F(HotKeysFocusOnlyTest, WhereKeysReachOnlyTheFocusTheHintNamesTheChosenOnes)
{
    // The list follows the capture order and leaves out Icon, which has no key. All three keys are
    // named although the fake refuses only F8, so the text rests on the missing capability and not
    // on single refusals.
    const QString text = "Ctrl+Shift+F5, F8 and F9 capture only while Snapholme32 has the focus";
    EXPECT_EQ(Panel(0), text);
    EXPECT_EQ(about->HotKeysText(),
              "Capture Desktop: Ctrl+Shift+F5  Area: F8  Window: F9  Icon: none\n" + text);
    // Nothing can free a key here: no retries, and no activation tries either.
    EXPECT_FALSE(retry->Running());
    // Drops whatever was attempted at start, so that an entry found afterwards could only come
    // from the activation.
    fakes->hotKeys->batches.clear();
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(fakes->hotKeys->batches.isEmpty());
}

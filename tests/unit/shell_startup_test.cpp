// The program block's start-up: the forms in their order, the splash, the palette notices, and
// the help commands.

#include "MainFormFixture.h"

#include "capture/IDlgUt.h"
#include "dialogs/About.h"
#include "dialogs/CompDlg.h"
#include "dialogs/Splash.h"
#include "shell/Program.h"
#include "toolkit/help/HelpViewer.h"

#include <QFile>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

using namespace snap;
using namespace snaptest;

namespace {

// A start-up form by its name, while the program block is still making them.
QWidget* Form(const char* name)
{
    // The search goes through the toolkit's top-level widgets because a test's program pointer is
    // still empty until StartProgram returns; a name not created yet gives nullptr.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

// Records, at every wait, whether the splash stands and which dialogs exist yet.
class TWatchingClock : public TFakeClock {
public:
    void WaitForEvents(std::uint32_t ms) override
    {
        QWidget* SplashForm = Form("SplashForm");
        // Both flags latch: once a wait has seen the form they stay true, so a test can read them
        // after StartProgram has returned and the splash is hidden again.
        splashSeen = splashSeen || (SplashForm && SplashForm->isVisible());
        aboutDuringWait = aboutDuringWait || Form("AboutBox1") != nullptr;
        // The exchange empties the hook before it is called, so a wait nested inside the action,
        // or a later one, cannot run it a second time.
        if (auto act = std::exchange(onFirstWait, nullptr))
            act();
        TFakeClock::WaitForEvents(ms);
    }
    bool splashSeen = false;
    bool aboutDuringWait = false;
    std::function<void()> onFirstWait;
};

// Starting the program is left to each test, so that the display depth or the clock's hook can be
// set before StartProgram reads or reaches them.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        app = std::make_unique<TApplication>();
        screen = std::make_unique<TScreen>();
        app->SetExeName(folder.path() + "/snapholme32");
        auto c = std::make_unique<TWatchingClock>();
        // The raw pointer is taken before the move hands ownership to the application; it stays
        // usable until TearDown resets app.
        clock = c.get();
        app->SetClock(std::move(c));
        TMessageSeam::Install();
    }
    void TearDown() override
    {
        // The program goes first, while the application, screen and message seam it was started
        // with still stand, and the pump lets events left by its destruction run before they go
        // too.
        program.reset();
        Pump();
        TMessageSeam::Remove();
        screen.reset();
        app.reset();
    }
    QTemporaryDir folder;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TScreen> screen;
    TWatchingClock* clock = nullptr;
    TFakeServices fakes;
    std::unique_ptr<TProgram> program;
};

} // namespace

TEST_F(StartupTest, FormsComeInOrderWithTheSplashUpDuringTheMainWindowsCreation)
{
    program = StartProgram(fakes.services);
    EXPECT_EQ(program->Created, QStringList({"SplashForm", "MainForm", "AboutBox1", "Comp",
                                             "InfoDlg", "ViewModifyDlg", "CaptureOptionsDlg"}));
    EXPECT_TRUE(clock->splashSeen);
    // Had AboutBox1 existed at even one wait, this would be true; the waits therefore all fall
    // before the dialogs that follow MainForm in the list above.
    EXPECT_FALSE(clock->aboutDuringWait);
    TSplashForm* SplashForm = program->Splash.get();
    ASSERT_NE(SplashForm, nullptr); // hidden, not freed
    EXPECT_FALSE(SplashForm->isVisible());
    EXPECT_FALSE(SplashForm->isEnabled());
    EXPECT_TRUE(program->Main->isVisible());
    EXPECT_EQ(app->Title, "Snapholme");
    EXPECT_EQ(app->HelpFile, "SNAPHOLME.hlp");
    EXPECT_EQ(program->Main->windowTitle(), "Snapholme32 Lite");
}

// Once hidden for good, the splash is no window a screen reader meets (AT-SPI lists hidden
// windows too), though the form itself lives on.
TEST_F(StartupTest, HiddenSplashLeavesNoWindowBehind)
{
    program = StartProgram(fakes.services);
    ASSERT_NE(program->Splash, nullptr);
    for (QWindow* w : QGuiApplication::topLevelWindows())
        EXPECT_NE(w, program->Splash->windowHandle()) << "the splash still has a window";
    EXPECT_EQ(program->Splash->windowHandle(), nullptr);
}

// An exit asked for before the settings are loaded (during the start-up wait, or once the window
// is up but before its first activation) waits for them: both writes of the exit keep the
// user's settings, and the program still ends.
TEST_F(StartupTest, ExitBeforeTheSettingsAreLoadedKeepsThemAndStillEnds)
{
    const QString ini = folder.path() + "/Snapholme.Ini";
    const QByteArray settings = "[Program Options]\r\nProgram Directory=/home/u/p\r\n"
                                "File Directory=/home/u/shots\r\nDelay Time=1500\r\n"
                                "Auto Save=0\r\n";
    const auto contents = [&ini] {
        QFile f(ini);
        // The marker keeps a file that cannot be opened distinct from an empty one in a failed
        // comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const auto exit = [] {
        // Looked up by name since, in the first case, this runs inside StartProgram, before
        // program is assigned.
        auto* main = qobject_cast<TMainForm*>(Form("MainForm"));
        ASSERT_NE(main, nullptr);
        main->Item(TMainItem::FileExitItem)->trigger();
    };
    for (const bool duringWait : {true, false}) {
        SCOPED_TRACE(duringWait ? "during the start-up wait" : "before the first activation");
        {
            // The inner scope closes the file, which flushes the settings to disk before the
            // program starts.
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(settings);
        }
        // The hook has to be in place before StartProgram, as the wait it fires in happens inside
        // that call.
        if (duringWait)
            clock->onFirstWait = exit;
        program = StartProgram(fakes.services);
        if (!duringWait)
            exit();
        // The exit may be deferred, so events are pumped until the window hides; the bound of 100
        // rounds turns an exit that never comes into a failure instead of a hang.
        for (int round = 0; round < 100 && program->Main->isVisible(); ++round)
            Pump(1);
        EXPECT_FALSE(program->Main->isVisible()) << "the exit never ran";
        EXPECT_EQ(contents(), settings);
        // the window's destruction writes the state once more: the user's values
        program.reset();
        Pump();
        EXPECT_EQ(contents(), settings);
    }
}

TEST_F(StartupTest, NoNoticeAtOtherDepths)
{
    for (int bits : {16, 24, 32}) {
        fakes.display->bits = bits;
        bool noticed = false;
        QTimer watcher;
        // A modal notice would block StartProgram in its own event loop, so a repeating timer
        // looks for one from within that loop, notes it and rejects it to let the start-up go on.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                noticed = true;
                d->reject();
            }
        });
        watcher.start(5);
        program = StartProgram(fakes.services);
        EXPECT_FALSE(noticed) << bits;
        // Each depth gets a fresh program; the old one is gone before the next StartProgram.
        program.reset();
        Pump();
    }
}

TEST_F(StartupTest, HelpContentsUseTheFullPathFromMenuButtonAndF1)
{
    program = StartProgram(fakes.services);
    // The help file is written only after start-up, so the full path expected below must be worked
    // out when the command runs.
    QFile help(folder.path() + "/SNAPHOLME.HLP");
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("<html><body><h1>Contents</h1></body></html>");
    help.close();
    program->Main->Item(TMainItem::Contents1)->trigger();
    Pump();
    EXPECT_EQ(app->HelpFile, folder.path() + "/SNAPHOLME.HLP");
    ASSERT_NE(program->Help->Window(), nullptr);
    EXPECT_TRUE(program->Help->Window()->isVisible());
    // Hidden again so that the next visibility check proves the button's own effect, not what the
    // menu item left open.
    program->Help->Window()->hide();
    program->Main->Button(TMainButton::SpeedButton4)->click();
    Pump();
    EXPECT_TRUE(program->Help->Window()->isVisible());
    EXPECT_EQ(program->Main->Item(TMainItem::Contents1)->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(StartupTest, AboutAndComponentsOpenModally)
{
    program = StartProgram(fakes.services);
    for (TMainItem item : {TMainItem::HelpAboutItem, TMainItem::Components1}) {
        QString shown;
        // The trigger below does not return while the dialog is modal, so the timer is armed first
        // and fires inside the dialog's loop; it records the name and rejects the dialog, which
        // lets the trigger return. With no dialog up, shown stays empty and the comparison fails.
        QTimer::singleShot(20, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = d->objectName();
                d->reject();
            }
        });
        program->Main->Item(item)->trigger();
        EXPECT_EQ(shown, item == TMainItem::HelpAboutItem ? "AboutBox1" : "Comp");
    }
}

// F7 to F10 on sway, bound in the compositor while the program runs: a key pressed while another
// window has the focus starts its capture; after the program ends (or is killed) the key reaches
// that window again; the user's own binding of a key (F10 in the session's configuration) is
// left alone and works all along. Run by scripts/run-wayland-tests.sh in its headless session.

#include "x11/X11TestSupport.h"

#include "capture/IDlgUt.h"
#include "platform/loader/PlatformLoader.h"
#include "platform/wayland/SwayHotKeys.h"
#include "shell/Main.h"
#include "support/Wait.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/StatusBar.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace snap;

namespace {

using snaptest::WaitFor;

QByteArray Command(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

QByteArray SwayTree()
{
    return Command(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
}

// Another program's window, as far as the compositor can tell: it logs the keys it gets.
class TKeyLog : public QWidget {
public:
    TKeyLog()
    {
        setWindowTitle(QStringLiteral("snap key log"));
        resize(300, 200);
    }
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};

// Presses key with wtype. Its keyboard brings its own key map, which the seat takes on at its
// first key: a harmless key first, so that the key arrives under the map it was typed in.
void Press(const QString& key)
{
    QProcess::startDetached(QStringLiteral("wtype"),
                            {QStringLiteral("-k"), QStringLiteral("Shift_L"), QStringLiteral("-s"),
                             QStringLiteral("400"), QStringLiteral("-k"), key});
}

class WaylandHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile::remove(UserMark());
        app = std::make_unique<TApplication>();
        screen = std::make_unique<TScreen>();
        app->Title = QStringLiteral("Snapholme");
        app->SetExeName(folder.path() + QStringLiteral("/snapholme32"));
        TMessageSeam::Install();
        log.show();
        ASSERT_TRUE(WaitFor([] { return SwayTree().contains("\"snap key log\""); },
                            "the key log window on the screen"));
    }
    void TearDown() override
    {
        form.reset();
        services = {};
        TMessageSeam::Remove();
        screen.reset();
        app.reset();
    }

    // hotKey: connected before the main window's own handler, so it sees a press first.
    void StartProgram(const std::function<void()>& hotKey = {})
    {
        services = LoadPlatformServices();
        if (hotKey)
            QObject::connect(services.HotKeys.get(), &IHotKeyService::HotKey, hotKey);
        app->SetClock(std::make_unique<snaptest::TInstantClock>());
        form = std::make_unique<TMainForm>(services);
        app->SetClock(nullptr);
        form->show();
        ASSERT_TRUE(WaitFor([] { return SwayTree().contains("\"Snapholme32 Lite\""); },
                            "the main window on the screen"));
    }
    void EndProgram()
    {
        form.reset();
        services = {};
        EXPECT_TRUE(WaitFor([] { return !SwayTree().contains("\"Snapholme32 Lite\""); },
                            "the main window gone from the compositor"));
    }
    // The program coming back from a capture may take the focus after the first ask.
    ::testing::AssertionResult FocusLog()
    {
        return WaitFor(
            [&] {
                if (log.isActiveWindow())
                    return true;
                Command(QStringLiteral("swaymsg"),
                        {QStringLiteral("[title=\"^snap key log$\"] focus")});
                return false;
            },
            "the key log to have the focus");
    }
    static QString UserMark() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/user-f10"; }

    QTemporaryDir folder;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TScreen> screen;
    TKeyLog log;
    TPlatformServices services;
    std::unique_ptr<TMainForm> form;
};

// With the direct paths hidden the keys are the program's only while it has the focus, as
// wayland_capture_test checks; these two then have nothing to check.
TEST_F(WaylandHotKeysTest, F7WithAnotherWindowFocusedCapturesAndAfterExitReachesThatWindow)
{
    if (!WaylandDirectAllowed())
        return;
    QElapsedTimer sinceKey;
    qint64 keyToMethod = -1;
    ASSERT_NO_FATAL_FAILURE(StartProgram([&] { keyToMethod = sinceKey.elapsed(); }));
    ASSERT_TRUE(services.Capabilities.GlobalHotKeys);
    ASSERT_TRUE(FocusLog());

    // Where the time goes: a bus call alone, and the bound command as sway runs it (sh -c),
    // each from its start to its end or to the program's hot key.
    const auto run = [](const QString& command) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        WaitFor([&] { return p.state() == QProcess::NotRunning; }, "the command", 5000);
        return t.elapsed();
    };
    std::printf("a bus call (dbus-send to the bus itself): %lld ms\n",
                static_cast<long long>(run(QStringLiteral(
                    "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus "
                    "/org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null"))));
    sinceKey.start();
    run(swaykeys::BindCommand(QStringLiteral("F12"), 0, QDBusConnection::sessionBus().baseService())
            .mid(5));
    std::printf("the bound command's start to the program's hot key: %lld ms\n",
                static_cast<long long>(keyToMethod));
    ASSERT_TRUE(WaitFor([&] { return form->MDIChildCount() == 1 && form->isVisible(); },
                        "the first capture's window", 10000));
    ASSERT_TRUE(FocusLog());

    keyToMethod = -1;
    sinceKey.start();
    Press(QStringLiteral("F7"));
    // wtype waits 400 ms between its two keys.
    EXPECT_TRUE(WaitFor([&] { return keyToMethod >= 0; }, "the key to reach the program", 1400));
    ASSERT_TRUE(WaitFor([&] { return form->MDIChildCount() == 2 && form->isVisible(); },
                        "the capture's window", 10000));
    std::printf("from wtype's start to the program's hot key: %lld ms (400 ms of it wtype's own "
                "wait between its keys)\n",
                static_cast<long long>(keyToMethod));
    EXPECT_FALSE(log.keys.contains(Qt::Key_F7)) << "the focused window saw the bound key";

    EndProgram();
    ASSERT_TRUE(FocusLog());
    Press(QStringLiteral("F7"));
    EXPECT_TRUE(WaitFor([&] { return log.keys.contains(Qt::Key_F7); },
                        "F7 to reach the focused window once the program has ended", 5000));
}

// The user reloading sway's configuration drops every run-time binding: the program hears of it
// and binds its keys again.
TEST_F(WaylandHotKeysTest, AfterSwayReadsItsConfigurationAnewF7StillCaptures)
{
    if (!WaylandDirectAllowed())
        return;
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    auto* keys = dynamic_cast<TSwayHotKeys*>(services.HotKeys.get());
    ASSERT_NE(keys, nullptr);
    Command(QStringLiteral("swaymsg"), {QStringLiteral("reload")});
    ASSERT_TRUE(WaitFor([&] { return keys->Reloads() == 1; }, "the keys bound again"));
    ASSERT_TRUE(FocusLog());
    Press(QStringLiteral("F7"));
    EXPECT_TRUE(WaitFor([&] { return form->MDIChildCount() == 1 && form->isVisible(); },
                        "the capture's window", 10000));
    EXPECT_FALSE(log.keys.contains(Qt::Key_F7));
}

TEST_F(WaylandHotKeysTest, TheUsersOwnKeyIsLeftAloneAndTheUserIsTold)
{
    if (!WaylandDirectAllowed())
        return;
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const auto* status = qobject_cast<TStatusBar*>(form->statusBar());
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->PanelText(0).startsWith(QStringLiteral("F10 is held by another program")))
        << status->PanelText(0).toStdString();
    ASSERT_TRUE(FocusLog());
    Press(QStringLiteral("F10"));
    EXPECT_TRUE(WaitFor([] { return QFile::exists(UserMark()); },
                        "the user's F10 command while the program runs", 5000));
    EXPECT_EQ(form->MDIChildCount(), 0);

    EndProgram();
    QFile::remove(UserMark());
    ASSERT_TRUE(FocusLog());
    Press(QStringLiteral("F10"));
    EXPECT_TRUE(WaitFor([] { return QFile::exists(UserMark()); },
                        "the user's F10 command after the program has ended", 5000));
}

// Killed, the program takes nothing back itself: the guard it left sees it go and unbinds its
// keys, so they reach the focused window again at once. Nothing starts the program.
TEST_F(WaylandHotKeysTest, AfterTheProgramIsKilledItsKeyGoesBackToTheFocusedWindow)
{
    const QString program = qEnvironmentVariable("SNAP_PROGRAM");
    ASSERT_FALSE(program.isEmpty());
    // A folder of its own, for its settings.
    ASSERT_TRUE(QFile::copy(program, folder.path() + "/snapholme32"));
    QFile::setPermissions(folder.path() + "/snapholme32",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(folder.path() + "/snapholme32", {});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(WaitFor([] { return SwayTree().contains("\"Snapholme32 Lite\""); },
                        "the program's window", 15000));
    p.kill();
    p.waitForFinished(5000);
    ASSERT_TRUE(WaitFor([] { return !SwayTree().contains("\"Snapholme32 Lite\""); },
                        "the program's window gone"));
    ASSERT_TRUE(FocusLog());
    for (const auto& [name, key] : {std::pair{"F9", Qt::Key_F9}, std::pair{"F7", Qt::Key_F7}}) {
        Press(QString::fromLatin1(name));
        EXPECT_TRUE(WaitFor([&, key = key] { return log.keys.contains(key); },
                            "the key at the focused window", 3000))
            << name;
    }
    EXPECT_FALSE(SwayTree().contains("\"Snapholme32 Lite\"")) << "a key started the program";
}

} // namespace

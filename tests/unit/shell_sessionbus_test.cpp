// The program's name on a real session bus (a private dbus-daemon): a second launch of the built
// program, with no display, hands its files and captures to the holder of the name in order and
// ends with 0; without the name's owner, or with no bus, the program goes on as before.

#include "shell/SessionBus.h"

#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace snap;
using snaptest::TPrivateBus;

namespace {

// Events flow while it waits for done; false when ms pass first.
::testing::AssertionResult WaitFor(const std::function<bool()>& done, const char* what,
                                   int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return ::testing::AssertionFailure() << "waited " << ms << " ms for " << what;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return ::testing::AssertionSuccess();
}

// What the program was asked to do, in order: "open PATH" or "capture NAME".
struct TRecorder {
    QStringList done;
    TRemoteTarget Target()
    {
        return {[this](TCaptureKind kind) { done << "capture " + CaptureName(kind); },
                [this](const QStringList& paths) {
                    for (const QString& p : paths)
                        done << "open " + p;
                }};
    }
};

struct TLaunch {
    bool finished = false;
    int code = -1;
    QString err;
};

// The built program as a second launch: no display, the private bus, started in folder.
TLaunch Launch(const TPrivateBus& bus, const QStringList& args, const QString& folder)
{
    QProcessEnvironment env = bus.Environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(SNAP_BINARY_DIR "/src/snapholme32"), args);
    TLaunch run;
    // The bus is served by this process: wait with the events flowing.
    run.finished =
        p.waitForStarted(10000) && WaitFor([&] { return p.state() == QProcess::NotRunning; },
                                           "the second launch to end", 20000);
    if (!run.finished)
        p.kill();
    p.waitForFinished(1000);
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.Up()) << "dbus-daemon did not start"; }
    TPrivateBus bus;
    QTemporaryDir folder;
    TRecorder recorder;
};

TEST_F(SessionBusTest, ASecondLaunchHandsOverItsWorkInOrderAndEnds)
{
    TSessionBusName name(recorder.Target(), bus.Connect(QStringLiteral("program")));
    ASSERT_TRUE(name.Registered());
    const TLaunch run = Launch(bus,
                               {"a.bmp", "--capture", "area", "/x/b c.ico", "--capture=icon",
                                "--capture", "desktop", "--capture", "window"},
                               folder.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    ASSERT_TRUE(WaitFor([&] { return recorder.done.size() == 6; }, "the work to be done"))
        << recorder.done.join(", ").toStdString();
    const QString a = QDir(folder.path()).absoluteFilePath("a.bmp");
    EXPECT_EQ(recorder.done, QStringList({"open " + a, "capture area", "open /x/b c.ico",
                                          "capture icon", "capture desktop", "capture window"}));
}

// The call is answered before the work is done: a caller never waits for a capture (its delay,
// an overlay) or an error box.
TEST_F(SessionBusTest, ACallIsAnsweredBeforeItsWorkRuns)
{
    TSessionBusName name(recorder.Target(), bus.Connect(QStringLiteral("program")));
    ASSERT_TRUE(name.Registered());
    name.CaptureDesktop();
    name.Open({QStringLiteral("rel.bmp")});
    EXPECT_TRUE(recorder.done.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return recorder.done.size() == 2; }, "the work to be done"));
    EXPECT_EQ(recorder.done.at(1), "open " + QDir::current().absoluteFilePath("rel.bmp"));
}

// The name is held from before the main window exists: what comes meanwhile waits for it.
TEST_F(SessionBusTest, CallsBeforeTheTargetWaitForItInOrder)
{
    TSessionBusName name(TRemoteTarget{}, bus.Connect(QStringLiteral("program")));
    ASSERT_TRUE(name.Registered());
    const TLaunch run = Launch(bus, {"--capture", "window", "a.bmp"}, folder.path());
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.done.isEmpty());
    name.SetTarget(recorder.Target());
    ASSERT_TRUE(WaitFor([&] { return recorder.done.size() == 2; }, "the work to be done"));
    EXPECT_EQ(recorder.done.at(0), "capture window");
}

TEST_F(SessionBusTest, AnotherInstanceDoesNotTakeTheNameAndTheFirstKeepsIt)
{
    TSessionBusName first(recorder.Target(), bus.Connect(QStringLiteral("first")));
    TRecorder other;
    auto second =
        std::make_unique<TSessionBusName>(other.Target(), bus.Connect(QStringLiteral("second")));
    EXPECT_TRUE(first.Registered());
    EXPECT_FALSE(second->Registered());
    // The refused one goes without taking anything with it.
    second.reset();
    const TLaunch run = Launch(bus, {"--capture", "icon"}, folder.path());
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    ASSERT_TRUE(WaitFor([&] { return recorder.done.size() == 1; }, "the capture"));
    EXPECT_TRUE(other.done.isEmpty());
}

TEST_F(SessionBusTest, WithoutABusTheNameIsNotThereAndNothingBreaks)
{
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + folder.path() + "/no-bus", QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    TSessionBusName name(recorder.Target(), none);
    EXPECT_FALSE(name.Registered());
    const TRemoteCommand capture{TRemoteCommand::TType::Capture, {}, TCaptureKind::Desktop};
    EXPECT_EQ(HandToRunningProgram({capture}, none), THandOver::NoProgram);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// Once the program has gone, a launch starts the program itself (here: finds no display).
TEST_F(SessionBusTest, WithNobodyHoldingTheNameTheLaunchStartsTheProgram)
{
    {
        TSessionBusName name(recorder.Target(), bus.Connect(QStringLiteral("program")));
        ASSERT_TRUE(name.Registered());
    }
    const TLaunch run = Launch(bus, {"--capture", "desktop"}, folder.path());
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot start: it needs ")))
        << run.err.toStdString();
    EXPECT_TRUE(recorder.done.isEmpty());
}

// A holder of the name that does not take the call: the launch says so and fails, rather than
// start a second program beside it.
TEST_F(SessionBusTest, AHolderThatRefusesTheCallIsReported)
{
    QDBusConnection squatter = bus.Connect(QStringLiteral("squatter"));
    ASSERT_TRUE(squatter.registerService(QString::fromLatin1(kBusName)));
    const TLaunch run = Launch(bus, {"a.bmp"}, folder.path());
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("snapholme32: the running Snapholme32 Lite did "
                                                  "not take the command")))
        << run.err.toStdString();
}

} // namespace

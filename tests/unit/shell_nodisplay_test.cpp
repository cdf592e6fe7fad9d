// Started where there is no display at all, the program says what it needs on standard error and
// ends with a failure status, before Qt loads a platform (Qt's own answer is an abort).

#include "platform/services/DisplayProbe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace snap;

namespace {

// Runs the built program as a child process under chosen display variables and checks its message
// and exit, then calls MissingDisplay and TDisplayEnvironment::FromProcess directly inside the
// test process. A row of the parameterised test carries the variables to add and the text the
// message has to contain. The direct tests read an empty result from MissingDisplay as "a display
// is there", with a real listening Unix socket in a temporary directory standing in for a
// compositor.
struct TNoDisplayCase {
    const char* name;
    QStringList set;     // NAME=value pairs; DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM go first
    const char* finding; // what the message must say it found
};

void PrintTo(const TNoDisplayCase& row, std::ostream* os)
{
    *os << row.name;
}

// The built program, started with no display variables but those given and args, run to its
// end.
struct TRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = 0;
    QString err;
};

TRun RunWithout(const QStringList& set, const QStringList& args = {})
{
    QTemporaryDir runtime;
    if (!runtime.isValid())
        return {};
    // Not a socket: a Wayland display name that leads nowhere.
    QFile notASocket(runtime.path() + "/wayland-7");
    if (!notASocket.open(QIODevice::WriteOnly))
        return {};
    notASocket.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(name);
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    for (const QString& pair : set)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SNAP_BINARY_DIR "/src/snapholme32"), args);
    TRun run;
    run.finished = program.waitForStarted(10000) && program.waitForFinished(20000);
    if (!run.finished)
        program.kill();
    run.status = program.exitStatus();
    run.code = program.exitCode();
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

class NoDisplayTest : public ::testing::TestWithParam<TNoDisplayCase> {};

TEST_P(NoDisplayTest, TheProgramSaysWhatItNeedsAndExits)
{
    const TRun run = RunWithout(GetParam().set);
    ASSERT_TRUE(run.finished) << "the program kept running";
    const QString& err = run.err;
    EXPECT_EQ(run.status, QProcess::NormalExit) << "ended by a signal: " << err.toStdString();
    EXPECT_NE(run.code, 0);
    EXPECT_TRUE(err.startsWith("Snapholme32 Lite cannot start: it needs ")) << err.toStdString();
    EXPECT_TRUE(err.contains(GetParam().finding)) << err.toStdString();
    // Nothing of Qt's platform loading ran.
    EXPECT_FALSE(err.contains("qt.qpa")) << err.toStdString();
    EXPECT_FALSE(err.contains("Reinstalling")) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplayTest,
    ::testing::Values(
        TNoDisplayCase{"NothingSet", {}, "DISPLAY is not set; WAYLAND_DISPLAY is not set"},
        TNoDisplayCase{"NeitherAnswers",
                       {"DISPLAY=:4711", "WAYLAND_DISPLAY=wayland-7"},
                       "no X server answers on DISPLAY \":4711\"; no compositor listens on "
                       "WAYLAND_DISPLAY \"wayland-7\""},
        TNoDisplayCase{"X11AskedFor",
                       {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-7"},
                       "an X11 display (the Qt platform \"xcb\" is asked for) to show its windows "
                       "on, and finds none: DISPLAY is not set."},
        TNoDisplayCase{"WaylandAskedFor",
                       {"QT_QPA_PLATFORM=wayland"},
                       "a Wayland display (the Qt platform \"wayland\" is asked for) to show its "
                       "windows on, and finds none: WAYLAND_DISPLAY is not set."},
        TNoDisplayCase{"PlatformNotInstalled",
                       {"QT_QPA_PLATFORM=nonesuch"},
                       "a Qt platform to show its windows on, and the one asked for, "
                       "\"nonesuch\" (QT_QPA_PLATFORM or -platform), is not installed. "
                       "Installed: "},
        TNoDisplayCase{"PlatformNotInstalledThenX11",
                       {"QT_QPA_PLATFORM=NoneSuch;xcb"},
                       "an X11 display (the Qt platform \"NoneSuch;xcb\" is asked for) to show "
                       "its windows on, and finds none: DISPLAY is not set."}),
    [](const auto& row) { return std::string(row.param.name); });

// A platform that is not there, asked for on the command line; one that is there but finds no
// screen: the program's own message and status, not Qt's abort.
TEST(PlatformTest, APlatformThatCannotBeOpenedEndsWithTheProgramsOwnMessage)
{
    TRun run = RunWithout({}, {"-platform", "nonesuch"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.startsWith("Snapholme32 Lite cannot start: it needs a Qt platform"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("offscreen")) << "the installed ones are named";

    run = RunWithout({"QT_QPA_PLATFORM=linuxfb:fb=/nonexistent"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("Snapholme32 Lite cannot start: the Qt platform \"linuxfb\" "
                                 "finds no screen to show its windows on."))
        << run.err.toStdString();
}

// Qt's fatal error while the application is made (a platform that is there but will not
// start) ends the program with its message and status 1, not with an abort.
TEST(PlatformTest, QtsFatalErrorWhileStartingIsTheProgramsOwnExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TPlatformFailureExit exit;
            qFatal("Could not find DRM device!");
        },
        ::testing::ExitedWithCode(1),
        "Snapholme32 Lite cannot start: no Qt platform could be opened to show its windows "
        "on.\nQt says: Could not find DRM device!");
    // Once released, Qt's own handling is back.
    EXPECT_DEATH(
        {
            TPlatformFailureExit exit;
            exit.Release();
            qFatal("later");
        },
        "later");
}

TEST(DisplayProbe, PlatformsNotInstalledArePassedOverAndNamed)
{
    const QStringList installed{"offscreen", "xcb", "wayland"};
    TDisplayEnvironment env;
    for (const char* platform : {"", "xcb", "XCB", "nonesuch;offscreen", "xcb:nograb"}) {
        env.QtPlatform = platform;
        EXPECT_TRUE(MissingPlatform(env, installed).isEmpty()) << platform;
    }
    env.QtPlatform = "nonesuch;other";
    const QString missing = MissingPlatform(env, installed);
    EXPECT_TRUE(missing.contains("\"nonesuch;other\"")) << missing.toStdString();
    EXPECT_TRUE(missing.contains("Installed: offscreen, wayland, xcb.")) << missing.toStdString();
    // Where nothing could be found, Qt is left to try.
    EXPECT_TRUE(MissingPlatform(env, {}).isEmpty());
    // Not a platform that needs no display just because it is unknown.
    env.QtPlatform = "nonesuch;xcb";
    EXPECT_FALSE(MissingDisplay(env, installed).isEmpty());

    // The machine's own: the one the tests run on is among them.
    EXPECT_TRUE(InstalledQtPlatforms(TDisplayEnvironment::FromProcess(0, nullptr))
                    .contains(SNAP_TEST_PLATFORM_NAME));
}

// A Unix socket that listens, as a compositor's does.
class TListeningSocket {
public:
    explicit TListeningSocket(const QString& path)
    {
        const QByteArray encoded = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(),
                    static_cast<std::size_t>(encoded.size()));
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The chain stops at the first call that fails and leaves ok false. No accept is needed: a
        // client's connect succeeds as long as the backlog has room.
        ok = fd >= 0 &&
             ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(fd, 4) == 0;
    }
    ~TListeningSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    bool ok = false;
};

TEST(DisplayProbe, APlatformWithoutDisplayServerOrAListeningSocketIsEnough)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    TListeningSocket compositor(runtime.path() + "/wayland-3");
    ASSERT_TRUE(compositor.ok);

    // A socket listens in this directory, but no display is named, and that alone has to count as
    // missing.
    TDisplayEnvironment none;
    none.RuntimeDir = runtime.path();
    EXPECT_FALSE(MissingDisplay(none).isEmpty());

    // One entry that needs no display server is enough, wherever it stands in the semicolon list;
    // what follows a colon, as in "minimal:enable_fonts", is an argument to the platform.
    for (const char* platform :
         {"offscreen", "minimal", "offscreen;xcb", "xcb;minimal:enable_fonts"}) {
        TDisplayEnvironment env = none;
        env.QtPlatform = platform;
        EXPECT_TRUE(MissingDisplay(env).isEmpty()) << platform;
    }
    TDisplayEnvironment wayland = none;
    wayland.WaylandDisplay = "wayland-3";
    EXPECT_TRUE(MissingDisplay(wayland).isEmpty());
    wayland.QtPlatform = "wayland-egl";
    EXPECT_TRUE(MissingDisplay(wayland).isEmpty());
    // The socket by its full path, as WAYLAND_DISPLAY may give it.
    wayland.WaylandDisplay = runtime.path() + "/wayland-3";
    wayland.RuntimeDir.clear();
    EXPECT_TRUE(MissingDisplay(wayland).isEmpty());
    // The socket is there, but X alone was asked for.
    wayland.QtPlatform = "xcb";
    EXPECT_FALSE(MissingDisplay(wayland).isEmpty());
}

TEST(DisplayProbe, QtsCommandLineOptionsWin)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", ":4711");
    // Covers both spellings, with two dashes and with one. Each option must beat the environment:
    // ":4712" wins over ":4711".
    const char* argv[] = {"snapholme32", "--platform", "offscreen", "-display", ":4712"};
    const TDisplayEnvironment env = TDisplayEnvironment::FromProcess(5, const_cast<char**>(argv));
    qputenv("QT_QPA_PLATFORM", platform);
    // A null array means the variable was not set, which differs from set but empty, so it is
    // unset again.
    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    EXPECT_EQ(env.QtPlatform, "offscreen");
    EXPECT_EQ(env.X11Display, ":4712");
}

} // namespace

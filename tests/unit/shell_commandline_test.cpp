// The command line: what each form of it asks for, and what the built program does with the
// forms that need no window (help, version, mistakes), run where there is no display at all.

#include "shell/CommandLine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace snap;

namespace {

using TType = TRemoteCommand::TType;
using TAction = TCommandLine::TAction;

// Builds the expected command for one run of files; the capture kind is value-initialised, as an
// open has no use for it.
TRemoteCommand Open(QStringList paths)
{
    return {TType::Open, std::move(paths), {}};
}

// The counterpart for a capture: no paths, only the kind.
TRemoteCommand Capture(TCaptureKind kind)
{
    return {TType::Capture, {}, kind};
}

// One command line and what parsing must make of it. Rows that do not fail leave error at its
// default, since it is read only when action is Fail.
struct TLineCase {
    const char* name;
    QStringList args;
    TAction action;
    QList<TRemoteCommand> commands;
    const char* error = ""; // part of the message, for Fail
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TLineCase. It makes failures show the row's name instead of a dump of its bytes.
void PrintTo(const TLineCase& row, std::ostream* os)
{
    *os << row.name;
}

class CommandLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(CommandLineTest, Parses)
{
    const TLineCase& row = GetParam();
    // The folder is passed in, so results do not depend on where the test runs: "../b.ICO" against
    // "/home/u/pics" gives "/home/u/b.ICO".
    const TCommandLine line = ParseCommandLine(row.args, QStringLiteral("/home/u/pics"));
    EXPECT_EQ(line.Action, row.action) << line.Error.toStdString();
    // Compared for Help, Version and Fail too: "a.bmp --help" must return no commands, although a
    // file came before the option.
    EXPECT_EQ(line.Commands, row.commands);
    if (row.action == TAction::Fail) {
        EXPECT_TRUE(line.Error.contains(QString::fromUtf8(row.error))) << line.Error.toStdString();
        // Whatever the mistake, the message has to end with this hint.
        EXPECT_TRUE(line.Error.endsWith(QStringLiteral("Try 'snapholme32 --help' for more "
                                                       "information.")));
    }
}

// Arguments are judged from left to right, so "--help --bogus" is help while "--bogus --help" is a
// mistake. Neighbouring files share one Open and a capture between them splits it. For Qt's
// options, "-platform" and "--display" take the next argument with them, while "-reverse" and
// "-style=Fusion" stand alone. Row names become part of the test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        TLineCase{"nothing", {}, TAction::Start, {}},
        TLineCase{"files_relative_and_absolute_in_one_open",
                  {"a.bmp", "../b.ICO", "/tmp/c d.wmf"},
                  TAction::Start,
                  {Open({"/home/u/pics/a.bmp", "/home/u/b.ICO", "/tmp/c d.wmf"})}},
        TLineCase{
            "every_capture_in_order_both_spellings",
            {"--capture", "area", "--capture=desktop", "--capture", "window", "--capture=icon"},
            TAction::Start,
            {Capture(TCaptureKind::Area), Capture(TCaptureKind::Desktop),
             Capture(TCaptureKind::Window), Capture(TCaptureKind::Icon)}},
        TLineCase{"files_around_a_capture_keep_their_order",
                  {"a.bmp", "--capture", "icon", "b.bmp", "c.bmp"},
                  TAction::Start,
                  {Open({"/home/u/pics/a.bmp"}), Capture(TCaptureKind::Icon),
                   Open({"/home/u/pics/b.bmp", "/home/u/pics/c.bmp"})}},
        TLineCase{"after_double_dash_a_dash_name_is_a_file",
                  {"--", "--help", "-x.bmp"},
                  TAction::Start,
                  {Open({"/home/u/pics/--help", "/home/u/pics/-x.bmp"})}},
        TLineCase{"qt_options_are_left_to_qt",
                  {"-platform", "xcb", "--display", ":3", "-reverse", "-style=Fusion", "a.bmp"},
                  TAction::Start,
                  {Open({"/home/u/pics/a.bmp"})}},
        TLineCase{"help_wins_over_what_follows", {"a.bmp", "--help", "--bogus"}, TAction::Help, {}},
        TLineCase{"short_help", {"-h"}, TAction::Help, {}},
        TLineCase{"version", {"--version", "a.bmp"}, TAction::Version, {}},
        TLineCase{
            "unknown_long_option", {"--bogus"}, TAction::Fail, {}, "unknown option '--bogus'"},
        TLineCase{"unknown_short_option", {"-x"}, TAction::Fail, {}, "unknown option '-x'"},
        TLineCase{"a_lone_dash", {"-"}, TAction::Fail, {}, "unknown option '-'"},
        TLineCase{"mistake_before_help", {"--bogus", "--help"}, TAction::Fail, {}, "--bogus"},
        TLineCase{"capture_without_kind", {"--capture"}, TAction::Fail, {}, "needs one of"},
        TLineCase{"capture_of_an_unknown_kind",
                  {"--capture", "Desktop"},
                  TAction::Fail,
                  {},
                  "'Desktop' is no capture"},
        TLineCase{"capture_with_empty_kind", {"--capture="}, TAction::Fail, {}, "'' is no capture"},
        TLineCase{"qt_option_without_its_value", {"-platform"}, TAction::Fail, {}, "needs a value"},
        TLineCase{"an_empty_argument", {""}, TAction::Fail, {}, "empty argument"}),
    [](const ::testing::TestParamInfo<TLineCase>& row) { return std::string(row.param.name); });

// The outcome of one run. A code of -1 means no normal exit and cannot be mistaken for a real
// status, which lies between 0 and 255 here.
struct TRun {
    bool finished = false;
    int code = -1;
    QString out, err;
};

// The built program with no display of any kind.
TRun RunWithoutDisplay(const QStringList& args)
{
    // An empty runtime folder hides the Wayland and bus sockets that clients look for there by
    // default, even with their variables unset. The object must outlive the process, because its
    // destructor deletes the folder.
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well, since a test run often sets it to a platform that needs no
    // display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SNAP_BINARY_DIR "/src/snapholme32"), args);
    TRun run;
    // Limits are in milliseconds: ten seconds to start, twenty to finish. If the start fails, the
    // second wait is skipped.
    run.finished = p.waitForStarted(10000) && p.waitForFinished(20000);
    if (!run.finished)
        p.kill();
    // After a crash exitCode() has no meaning, so -1 is stored instead. The tests assert finished
    // before they look at the code.
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

TEST(CommandLineProgram, HelpAndVersionPrintToStandardOutputAndNeedNoDisplay)
{
    const TRun help = RunWithoutDisplay({QStringLiteral("--help")});
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    // Equality with the text linked into the test means that nothing else, such as a Qt warning,
    // may reach standard output.
    EXPECT_EQ(help.out, HelpText());
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    // The comparison above would also pass if both sides lacked the option, so one literal piece
    // is checked as well.
    EXPECT_TRUE(help.out.contains(QStringLiteral("--capture KIND")));

    const TRun version = RunWithoutDisplay({QStringLiteral("--version")});
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, VersionText());
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Snapholme32 Lite ")));
}

TEST(CommandLineProgram, AMistakeIsToldOnStandardErrorWithStatusTwo)
{
    // One unknown option, and one bad capture kind after a valid file; the file must not lead to a
    // start.
    for (const QStringList& args :
         {QStringList{QStringLiteral("--bogus")},
          QStringList{QStringLiteral("a.bmp"), QStringLiteral("--capture"),
                      QStringLiteral("screen")}}) {
        const TRun run = RunWithoutDisplay(args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        // The expected text comes from the parser itself plus the closing newline. The test passes
        // "/" as the folder, whatever folder the program runs in, so the message must not depend
        // on it.
        EXPECT_EQ(run.err, ParseCommandLine(args, QStringLiteral("/")).Error + '\n');
    }
}

// With work to do and no program to hand it to (no bus at all), the launch goes on to start the
// program itself, which then finds no display: the display's message, not a hand-over's.
TEST(CommandLineProgram, WorkWithoutABusStartsTheProgramItself)
{
    // A valid line, so parsing succeeds and the failure has to come later, from the start itself.
    const TRun run = RunWithoutDisplay({QStringLiteral("--capture"), QStringLiteral("desktop")});
    ASSERT_TRUE(run.finished);
    // Status 1 sets a failed start apart from a mistake on the command line, which gives 2.
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("Snapholme32 Lite cannot start: it needs ")))
        << run.err.toStdString();
}

} // namespace

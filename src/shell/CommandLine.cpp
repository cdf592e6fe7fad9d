/*
 * Turns the argument list into one TCommandLine and supplies the help and version texts.
 * ParseCommandLine walks the arguments once, left to right, and either collects files and captures
 * as ordered commands or returns early with a result that carries no commands. Nothing here
 * prints, exits or touches the files named; the caller acts on the returned action. Qt's own
 * options are recognised only so that they can be stepped over.
 */
#include "shell/CommandLine.h"

#include <QDir>
#include <QFileInfo>

#ifndef SNAP_VERSION
#error "the build names the version"
#endif

namespace snap {

namespace {

// Indexed by TCaptureKind, in both directions: CaptureName casts a kind to an index and the parser
// casts an index back. The order must match the enumerators, and the parser's loop bound must
// match the length.
constexpr const char* kCaptureNames[] = {"desktop", "area", "window", "icon"};

// Qt reads these itself (QGuiApplication, QApplication and the xcb platform), with one or two
// dashes; they are left to it, so a user's -platform or -display keeps working.
bool IsQtOptionWithValue(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("display"),
        QStringLiteral("geometry"),        QStringLiteral("name"),
        QStringLiteral("title"),           QStringLiteral("visual"),
        QStringLiteral("session"),         QStringLiteral("style"),
        QStringLiteral("stylesheet"),      QStringLiteral("dialogs"),
        QStringLiteral("fontengine")};
    return names.contains(name);
}

// Options that stand alone. The "style=" forms belong here because they carry their value
// themselves, so the argument after them must not be skipped.
bool IsQtFlag(const QString& name)
{
    static const QStringList names = {QStringLiteral("reverse"),     QStringLiteral("nograb"),
                                      QStringLiteral("dograb"),      QStringLiteral("sync"),
                                      QStringLiteral("widgetcount"), QStringLiteral("testability")};
    return names.contains(name) || name.startsWith(QLatin1String("style=")) ||
           name.startsWith(QLatin1String("stylesheet=")) ||
           name.startsWith(QLatin1String("qmljsdebugger="));
}

// Starts from a fresh result, so commands gathered before the mistake are dropped and a faulty
// line does none of its work.
TCommandLine Failed(const QString& why)
{
    TCommandLine line;
    line.Action = TCommandLine::TAction::Fail;
    line.Error =
        QStringLiteral("snapholme32: %1\nTry 'snapholme32 --help' for more information.").arg(why);
    return line;
}

TCommandLine Only(TCommandLine::TAction action)
{
    TCommandLine line;
    line.Action = action;
    return line;
}

} // namespace

// The kind must be one of the four listed; the index is not checked.
QString CaptureName(TCaptureKind kind)
{
    return QString::fromLatin1(kCaptureNames[static_cast<int>(kind)]);
}

// The first argument that settles the outcome wins: "--help --bogus" gives Help, "--bogus --help"
// gives Fail.
TCommandLine ParseCommandLine(const QStringList& args, const QString& folder)
{
    TCommandLine line;
    const QDir base(folder);
    auto open = [&](const QString& path) {
        // Made absolute here because a running program that receives the path may have another
        // working folder. With folder /home/u, "../a.png" becomes /home/a.png; cleanPath works on
        // the text alone, so the file need not exist.
        const QString absolute = QDir::cleanPath(base.absoluteFilePath(path));
        // Files next to each other go in one request.
        if (!line.Commands.isEmpty() && line.Commands.last().Type == TRemoteCommand::TType::Open)
            line.Commands.last().Paths.append(absolute);
        else
            line.Commands.append({TRemoteCommand::TType::Open, {absolute}, {}});
    };
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Tested before anything else, even after "--": an empty path would otherwise resolve to
        // the folder itself.
        if (arg.isEmpty())
            return Failed(QStringLiteral("an empty argument is no file name"));
        if (optionsEnd || !arg.startsWith(QLatin1Char('-'))) {
            open(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return Only(TCommandLine::TAction::Help);
        if (arg == QLatin1String("--version"))
            return Only(TCommandLine::TAction::Version);
        if (arg == QLatin1String("--capture") || arg.startsWith(QLatin1String("--capture="))) {
            QString kind;
            // "--capture" is 9 characters, so anything longer has the "=" form and its value
            // starts at 10. A bare "--capture=" yields an empty kind, which matches no name and
            // fails below.
            if (arg.size() > 9) {
                kind = arg.mid(10);
            } else {
                if (i + 1 >= args.size())
                    return Failed(QStringLiteral("option '--capture' needs one of: desktop, "
                                                 "area, window, icon"));
                // Takes the next argument whatever it looks like: "--capture --help" fails as an
                // unknown capture instead of showing the help.
                kind = args.at(++i);
            }
            bool known = false;
            for (int k = 0; k < 4; ++k) {
                if (kind == QLatin1String(kCaptureNames[k])) {
                    // Captures are never merged, so a repeated option captures again. One between
                    // files also splits them: "a b --capture area c" gives Open{a, b}, Capture,
                    // Open{c}.
                    line.Commands.append(
                        {TRemoteCommand::TType::Capture, {}, static_cast<TCaptureKind>(k)});
                    known = true;
                }
            }
            if (!known)
                return Failed(QStringLiteral("'%1' is no capture: use desktop, area, window or "
                                             "icon")
                                  .arg(kind));
            continue;
        }
        // One or two dashes are stripped, so -platform and --platform compare alike; messages
        // still quote the argument as typed.
        const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        if (IsQtOptionWithValue(name)) {
            if (i + 1 >= args.size())
                return Failed(QStringLiteral("option '%1' needs a value").arg(arg));
            // Steps over the value, or "-platform xcb" would try to open a file called xcb.
            ++i;
            continue;
        }
        if (IsQtFlag(name))
            continue;
        return Failed(QStringLiteral("unknown option '%1'").arg(arg));
    }
    // Action is still Start here; with no arguments, Commands is simply empty.
    return line;
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: snapholme32 [--capture KIND]... [FILE]...\n"
        "Snapholme32 Lite captures the screen, a rectangle, a window or an icon-sized square.\n"
        "\n"
        "  --capture KIND  capture as the Image menu does; KIND is desktop, area, window or\n"
        "                  icon\n"
        "  FILE            open a picture file in an image window, as File > Open does\n"
        "  --help          show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "When the program already runs, files and captures go to it and this command ends at\n"
        "once; otherwise the program starts and then opens the files and runs the captures.\n"
        "With no arguments it just starts. Qt's own options (-platform NAME, -display DISPLAY,\n"
        "...) are passed on to Qt.\n"
        "\n"
        "For a keyboard shortcut of the desktop, bind for example: snapholme32 --capture area\n");
}

QString VersionText()
{
    // SNAP_VERSION must be a string literal, since it is joined to its neighbours at compile time.
    return QStringLiteral("Snapholme32 Lite " SNAP_VERSION "\n");
}

} // namespace snap

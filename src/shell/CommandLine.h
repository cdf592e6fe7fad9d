#pragma once

// The program's command line: what to do before any window is made (help, version, a mistake),
// and the work to hand to the running program or to do once started (files to open, captures).

#include "platform/services/PlatformServices.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace snap {

// One piece of work, in the order the command line gives it.
struct TRemoteCommand {
    enum class TType { Open, Capture };
    TType Type = TType::Open;
    QStringList Paths; // Open: absolute paths
    TCaptureKind Kind = TCaptureKind::Desktop;
    friend bool operator==(const TRemoteCommand&, const TRemoteCommand&) = default;
};

struct TCommandLine {
    enum class TAction { Start, Help, Version, Fail };
    TAction Action = TAction::Start;
    QList<TRemoteCommand> Commands;
    QString Error; // Fail: what was wrong, for standard error
};

// args without the program's own name; relative paths are taken from folder.
TCommandLine ParseCommandLine(const QStringList& args, const QString& folder);

// The capture's name on the command line and on the bus ("desktop", ...).
QString CaptureName(TCaptureKind kind);

QString HelpText();
QString VersionText();

} // namespace snap

#pragma once

// The running program's name on the session bus: the four captures and Open for other
// processes (a second launch, a key bound in the desktop's or the compositor's settings). Each
// call is answered at once and its work done afterwards on the user-interface thread, as a menu
// command would be: a caller never waits for a capture or an error box.

#include "platform/services/BusName.h"
#include "shell/CommandLine.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace snap {

inline constexpr char kBusPath[] = "/";

// What the calls ask of the program.
struct TRemoteTarget {
    std::function<void(TCaptureKind)> Capture;
    std::function<void(const QStringList& paths)> Open;
};

class TSessionBusName : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvellan.snapholme32")
public:
    // Registers the name and the object on bus; where that fails (no bus, the name taken by
    // another instance) the program goes on without it, and the reason is logged. Calls that
    // come before there is a target wait for it, in order.
    TSessionBusName(TRemoteTarget target, QDBusConnection bus, QObject* parent = nullptr);
    ~TSessionBusName() override;
    bool Registered() const { return registered_; }
    void SetTarget(TRemoteTarget target);

public slots:
    Q_SCRIPTABLE void CaptureDesktop();
    Q_SCRIPTABLE void CaptureArea();
    Q_SCRIPTABLE void CaptureWindow();
    Q_SCRIPTABLE void CaptureIcon();
    Q_SCRIPTABLE void Open(const QStringList& paths);

private:
    void Later(std::function<void()> work);
    TRemoteTarget target_;
    QList<std::function<void()>> waiting_; // until there is a target
    QDBusConnection bus_;
    bool registered_ = false;
};

// The bus method for a capture ("CaptureDesktop", ...).
QString CaptureMethod(TCaptureKind kind);

enum class THandOver {
    Delivered, // the running program has every command
    NoProgram, // nobody holds the name (or there is no bus): start and do the work here
    Failed,    // it holds the name but did not take the work; why is in error
};

// A second launch: hands commands to the program that holds the name on bus, in order.
THandOver HandToRunningProgram(const QList<TRemoteCommand>& commands, QDBusConnection bus,
                               QString* error = nullptr);

} // namespace snap

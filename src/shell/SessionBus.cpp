/*
 * Lets other processes drive the running program over the session bus, and lets a second launch
 * hand its commands over. Incoming slots do no work themselves: each wraps it in a function for
 * Later, which queues it on the event loop or, until SetTarget supplies a target, keeps it in
 * waiting_. On the sending side HandToRunningProgram looks for the owner of the name and makes one
 * blocking call per command. Both sides share the bus name, the object path and the method names,
 * so these must change together.
 */
#include "shell/SessionBus.h"

#include "toolkit/core/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QTimer>

namespace snap {

namespace {

QString Name()
{
    return QString::fromLatin1(kBusName);
}

} // namespace

QString CaptureMethod(TCaptureKind kind)
{
    // Indexed by the enumerator's value, so the order here must follow TCaptureKind, and the
    // strings must match the slot names.
    static const char* const methods[] = {"CaptureDesktop", "CaptureArea", "CaptureWindow",
                                          "CaptureIcon"};
    return QString::fromLatin1(methods[static_cast<int>(kind)]);
}

TSessionBusName::TSessionBusName(TRemoteTarget target, QDBusConnection bus, QObject* parent)
    : QObject(parent), target_(std::move(target)), bus_(std::move(bus))
{
    if (!bus_.isConnected()) {
        qCWarning(lcShell,
                  "no session bus (%s): captures and files from other processes do not "
                  "reach this program",
                  qUtf8Printable(bus_.lastError().message()));
        return;
    }
    // The object comes before the name, so a caller that finds the name also finds the object
    // behind it.
    if (!bus_.registerObject(QString::fromLatin1(kBusPath), this,
                             QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcShell, "the bus object %s cannot be registered: %s", kBusPath,
                  qUtf8Printable(bus_.lastError().message()));
        return;
    }
    if (!bus_.registerService(Name())) {
        qCWarning(lcShell, "the bus name %s is taken (%s): another instance takes the commands",
                  kBusName, qUtf8Printable(bus_.lastError().message()));
        // Taken back here because the destructor returns early while registered_ is false.
        bus_.unregisterObject(QString::fromLatin1(kBusPath));
        return;
    }
    registered_ = true;
}

TSessionBusName::~TSessionBusName()
{
    if (!registered_)
        return;
    // The name goes first, so nobody finds it with no object behind it.
    bus_.unregisterService(Name());
    bus_.unregisterObject(QString::fromLatin1(kBusPath));
}

void TSessionBusName::SetTarget(TRemoteTarget target)
{
    target_ = std::move(target);
    // target_ is already set, so with both functions present Later puts each piece of work on the
    // event loop in the order it arrived.
    for (std::function<void()>& work : waiting_)
        Later(std::move(work));
    waiting_.clear();
}

void TSessionBusName::Later(std::function<void()> work)
{
    // Both functions must be set before anything runs, even work that needs just one, so the order
    // of the calls is kept.
    if (!target_.Capture || !target_.Open)
        waiting_.append(std::move(work));
    else
        QTimer::singleShot(0, this, std::move(work));
}

void TSessionBusName::CaptureDesktop()
{
    Later([this] { target_.Capture(TCaptureKind::Desktop); });
}

void TSessionBusName::CaptureArea()
{
    Later([this] { target_.Capture(TCaptureKind::Area); });
}

void TSessionBusName::CaptureWindow()
{
    Later([this] { target_.Capture(TCaptureKind::Window); });
}

void TSessionBusName::CaptureIcon()
{
    Later([this] { target_.Capture(TCaptureKind::Icon); });
}

void TSessionBusName::Open(const QStringList& paths)
{
    // A caller's relative path means nothing here: taken from this program's folder, as the
    // open dialog would give it, so the error names the file that was looked for.
    QStringList absolute;
    absolute.reserve(paths.size());
    // With /work as the current directory "a.png" becomes "/work/a.png"; an empty path is passed
    // on unresolved.
    for (const QString& path : paths)
        absolute.append(path.isEmpty() ? path : QFileInfo(path).absoluteFilePath());
    // The list is copied into the function, which runs after this slot has returned.
    Later([this, absolute] { target_.Open(absolute); });
}

THandOver HandToRunningProgram(const QList<TRemoteCommand>& commands, QDBusConnection bus,
                               QString* error)
{
    if (!bus.isConnected())
        return THandOver::NoProgram;
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(Name());
    // A bus that gives no valid answer counts as no running program, so the launch goes on by
    // itself.
    if (!owned.isValid() || !owned.value())
        return THandOver::NoProgram;
    bool first = true;
    for (const TRemoteCommand& command : commands) {
        const bool open = command.Type == TRemoteCommand::TType::Open;
        // The bus name also serves as the interface name, so it has to equal the one in the
        // class's D-Bus Interface entry.
        QDBusMessage call = QDBusMessage::createMethodCall(
            Name(), QString::fromLatin1(kBusPath), Name(),
            open ? QStringLiteral("Open") : CaptureMethod(command.Kind));
        // Never started by the bus: only a running program takes the work.
        call.setAutoStartService(false);
        if (open)
            call << command.Paths;
        // Waits up to 10000 ms for each command. The slots only queue their work, so the reply
        // does not wait for a capture to finish.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            const QString name = reply.errorName();
            // Gone between the question and the call: nothing was handed over yet.
            if (first && (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                          name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")))
                return THandOver::NoProgram;
            if (error)
                *error = QStringLiteral("the running Snapholme32 Lite did not take the command "
                                        "(%1: %2)")
                             .arg(name, reply.errorMessage());
            return THandOver::Failed;
        }
        // From here on a vanished program is a failure, not NoProgram: on NoProgram the caller
        // does all the commands itself and would repeat those already delivered.
        first = false;
    }
    return THandOver::Delivered;
}

} // namespace snap

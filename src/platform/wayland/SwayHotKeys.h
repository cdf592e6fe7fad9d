#pragma once

// Hot keys on sway: bound at run time over sway's IPC to a command that calls the program on the
// session bus, at its connection's own unique name (never given to another process while the
// bus runs). A key the user's configuration binds is left to the user; at exit only the
// program's own bindings are taken back. Should the program end without taking them back (a
// crash, a kill), a small guard process it left waiting on a pipe sees the pipe close and takes
// them back; were that gone too, the first press of such a key finds nobody at that name and
// the command unbinds it. A key never starts the program.

#include "platform/services/PlatformServices.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace snap {

namespace swaykeys {

// sway's IPC message types used here.
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetConfig = 9;
// The service's object on the bus: /HotKeys, this interface.
constexpr char kInterface[] = "org.quorvellan.snapholme32.HotKeys";

// sway's name of a Qt key and its modifiers ("F7", "Ctrl+Shift+a"); empty where there is none.
QString KeyName(int qtKey);

// A key and its modifiers as one text to compare: lower case, modifiers by one name each and in
// order ("mod4+shift+f7").
QString Normalized(const QString& combo);

// Reads an included file's text; empty where it cannot.
using TReadFile = std::function<QString(const QString& path)>;

// The keys and chords (Normalized) that the configuration binds, in any mode, as bindsym or as
// a bindcode of that key's code; includes are followed through readFile. Variables set with
// "set" are resolved.
QSet<QString> BoundKeys(const QString& config, const TReadFile& readFile);

// The command bound to key: the bus call to destination for index, or the binding taken back
// when nobody answers there.
QString BindCommand(const QString& key, int index, const QString& destination);

} // namespace swaykeys

// sway's events on a connection of their own: Reloaded when the configuration is read anew,
// which drops every binding made at run time.
class TSwayEvents : public QObject {
    Q_OBJECT
public:
    explicit TSwayEvents(const QString& socket, QObject* parent = nullptr);
    ~TSwayEvents() override;
    bool Listening() const { return fd_ >= 0; }
signals:
    void Reloaded();

private:
    void Read();
    void Close();
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray buffer_;
};

class TSwayHotKeys : public IHotKeyService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvellan.snapholme32.HotKeys")
public:
    // request: one sway IPC request (type, payload) to its reply's payload, raising
    // snap::Exception; bus: where the bound commands call the service (object /HotKeys);
    // guardSocket: sway's socket for the guard process (none when empty).
    using TRequest = std::function<QByteArray(std::uint32_t type, const QByteArray& payload)>;
    TSwayHotKeys(TRequest request, QDBusConnection bus, QString guardSocket = {},
                 QObject* parent = nullptr);
    ~TSwayHotKeys() override;

    bool Register(int index, int qtKey) override;
    void UnregisterAll() override;

    // Why the key was not bound; empty when it was.
    QString Refusal(int index) const { return refusals_.value(index); }

    // sway read its configuration anew, without the run-time bindings: the keys asked for are
    // bound again, but for those the configuration now binds.
    void ConfigReloaded();
    // How often that happened.
    int Reloads() const { return reloads_; }

public slots:
    // Called by the bound command.
    Q_SCRIPTABLE void Pressed(int index);

private:
    bool Run(const QString& command, QString* error);
    void Guard(const QString& key);
    bool AnotherInstance();
    const QSet<QString>& UserKeys();
    TRequest request_;
    QString destination_; // the connection's unique name
    QDBusConnection bus_;
    bool exported_ = false;
    bool configRead_ = false;
    bool configUnknown_ = false; // sway did not say: every key is taken as the user's
    QSet<QString> userKeys_;
    QHash<int, QString> bound_; // index -> sway's key name
    QMap<int, int> asked_;      // index -> Qt key, every key asked for
    QHash<int, QString> refusals_;
    QString guardSocket_;
    std::unique_ptr<QProcess> guard_;
    TSwayEvents* events_ = nullptr;
    int reloads_ = 0;
};

} // namespace snap

#pragma once

// A session bus of the test's own: a dbus-daemon started for the test and stopped with it, and
// the environment that sends the programs the test starts to it.

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace snaptest {

class TPrivateBus {
public:
    TPrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000))
            return;
        // The address is its first line.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        for (const QString& name : connections_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
    }
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    bool Up() const { return !address_.isEmpty(); }
    const QString& Address() const { return address_; }
    // A connection of this process's own to the bus, under name.
    QDBusConnection Connect(const QString& name)
    {
        connections_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }
    // The caller's environment with this bus as the session bus.
    QProcessEnvironment
    Environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        return env;
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

} // namespace snaptest

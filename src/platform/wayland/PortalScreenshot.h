#pragma once

// One non-interactive screenshot through the desktop portal (org.freedesktop.portal.Screenshot
// over the session bus). The portal's backend writes the still to a file and answers with its
// URI; the file is read at once and removed when the portal made it for this request.

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QVariantMap>

class QEventLoop;

namespace snap {

class TPortalScreenshot : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 5000;

    explicit TPortalScreenshot(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QString service = QStringLiteral("org.freedesktop.portal.Desktop"),
                               int timeoutMs = DefaultTimeoutMs);

    // The whole still, every output, in device pixels. Raises snap::Exception with a clear
    // message when the portal is missing, refuses, cancels, does not answer in time or names a
    // file that cannot be read.
    QImage Take();

    // What the last Take spent, in milliseconds: the portal's round trip, reading the file and
    // decoding it.
    struct TTimes {
        double portal = 0, read = 0, decode = 0;
    };
    TTimes LastTimes() const { return times_; }

private slots:
    void Response(uint code, const QVariantMap& results);

private:
    QDBusConnection bus_;
    QString service_;
    int timeoutMs_;
    bool answered_ = false;
    uint code_ = 2;
    QVariantMap results_;
    QEventLoop* loop_ = nullptr;
    TTimes times_;
};

// Reads the file a portal answer named and removes it when the portal made it for this request
// (a regular file of this user's, written at or after requestStart, in seconds since the epoch).
// Symbolic links are never followed. Raises snap::Exception when the file cannot be read.
QByteArray TakePortalFile(const QString& path, double requestStart);

} // namespace snap

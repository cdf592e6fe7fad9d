/*
 * Fetches one still from the desktop portal over D-Bus and returns it as an RGB32 image. Take
 * sends the request and then waits in a local event loop, where Response stores the portal's
 * answer in the members and ends the wait. The answer names a file, which TakePortalFile reads
 * into memory and removes if it belongs to this request; Take decodes the bytes afterwards.
 * Failures on the way surface as exceptions with a message for the user. The members hold the
 * state of a single request, so one object must not run two Takes at once.
 */
#include "platform/wayland/PortalScreenshot.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

#include <QBuffer>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace snap {

namespace {

constexpr char PortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char ScreenshotInterface[] = "org.freedesktop.portal.Screenshot";
constexpr char RequestInterface[] = "org.freedesktop.portal.Request";
// A still of an 8K screen is far below this; anything larger is not a screenshot.
constexpr qint64 MaxFileBytes = qint64(1) << 30;

// Wall-clock time, because it is compared with a file's modification time; a monotonic clock could
// not be.
double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double Seconds(const timespec& ts)
{
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QString Unreadable(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot read the desktop portal's screenshot %1: %2").arg(path, why);
}

} // namespace

// Works on one open descriptor, so the checks and the read concern the same file even if the name
// is changed meanwhile. The name is used again only for the removal.
QByteArray TakePortalFile(const QString& path, double requestStart)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a link as the last part of the path. O_NONBLOCK keeps the open from
    // hanging on a pipe without a writer, which the type check below then rejects.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Exception(Unreadable(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Exception(Unreadable(path, QStringLiteral("not a regular file")));
    }
    // Checked before the buffer is sized from it.
    if (st.st_size > MaxFileBytes) {
        ::close(fd);
        throw Exception(Unreadable(path, QStringLiteral("the file is too large")));
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    // A read may return less than asked, so each one continues at done. If the file has shrunk,
    // the loop ends early and the array is cut to what arrived.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.resize(done);

    // Made for this request: ours and written since it was sent. Anything else the portal
    // pointed at (an older picture of the user's) stays where it is.
    const bool ours = st.st_uid == ::getuid() && Seconds(st.st_mtim) >= requestStart - 1.0;
    // The second taken off requestStart allows for coarse timestamps: for a start at 1000.4, a
    // file written at 1000.7 but stamped 1000 still counts. Device and inode are then compared
    // because the name may by now lead to a different file than the one read.
    struct stat now {};
    if (ours && ::lstat(name.constData(), &now) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
        // A failed removal is only logged; the picture has been read and is still returned.
        if (::unlink(name.constData()) != 0)
            qCWarning(lcWayland) << "could not remove the portal's file" << path
                                 << std::strerror(errno);
    } else {
        qCWarning(lcWayland) << "left the portal's file" << path
                             << "in place: it was not made for this request";
    }
    return bytes;
}

TPortalScreenshot::TPortalScreenshot(QDBusConnection bus, QString service, int timeoutMs)
    : bus_(std::move(bus)), service_(std::move(service)), timeoutMs_(timeoutMs)
{}

// Called by D-Bus while Take's loop runs. answered_ is set before the loop is told to quit, as
// Take tests it to decide whether to go on waiting.
void TPortalScreenshot::Response(uint code, const QVariantMap& results)
{
    answered_ = true;
    code_ = code;
    results_ = results;
    if (loop_)
        loop_->quit();
}

QImage TPortalScreenshot::Take()
{
    times_ = {};
    if (!bus_.isConnected())
        throw Exception(QStringLiteral(
            "Screen capture in a Wayland session needs the desktop portal, but there is no "
            "session bus to reach it on"));

    QElapsedTimer clock;
    clock.start();
    answered_ = false;
    // Anything but 0 counts as failure, so a leftover success from an earlier Take cannot be
    // mistaken for this one's.
    code_ = 2;
    results_.clear();

    // The portal answers on a request object whose path follows from our name and a token
    // of our choosing; listen there before asking, so a quick answer is not missed.
    const QString token = QStringLiteral("snapholme%1").arg(QRandomGenerator::global()->generate());
    // A bus name of :1.42 becomes 1_42, so the request object is
    // /org/freedesktop/portal/desktop/request/1_42/ followed by the token.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString requestPath =
        QStringLiteral("%1/request/%2/%3").arg(QLatin1String(PortalPath), sender, token);
    const auto listen = [&](const QString& path) {
        return bus_.connect(service_, path, QLatin1String(RequestInterface),
                            QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
    };
    // The arguments must match those of listen, or the subscription stays.
    const auto unlisten = [&](const QString& path) {
        bus_.disconnect(service_, path, QLatin1String(RequestInterface), QStringLiteral("Response"),
                        this, SLOT(Response(uint, QVariantMap)));
    };
    listen(requestPath);

    QDBusMessage call = QDBusMessage::createMethodCall(service_, QLatin1String(PortalPath),
                                                       QLatin1String(ScreenshotInterface),
                                                       QStringLiteral("Screenshot"));
    call << QString() // no parent window
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false},
                        {QStringLiteral("modal"), false}};
    // Taken before the call goes out, so that a file written for it cannot be older.
    const double requestStart = Now();
    QDBusPendingCall pending = bus_.asyncCall(call, timeoutMs_);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QDBusPendingCallWatcher watcher(pending);
    QString callError;
    // Set when the call itself got no reply. It ends the wait but leaves callError empty, so the
    // failure is reported as a missing answer.
    bool silent = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            const QString error = reply.error().name();
            if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
                silent = true;
            else if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                     error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                callError = QStringLiteral("the desktop portal (%1) is not running").arg(service_);
            else
                callError = QStringLiteral("the desktop portal (%1) answered: %2")
                                .arg(service_, reply.error().message());
            loop.quit();
            return;
        }
        // Portals older than the handle token choose their own path.
        const QString path = reply.value().path();
        // requestPath is replaced along with the subscription, so the unlisten after the wait
        // drops the one in force. Once the answer is in, there is nothing left to move.
        if (path != requestPath && !answered_) {
            unlisten(requestPath);
            requestPath = path;
            listen(requestPath);
        }
    });
    // Lets Response end the wait. The single-shot deadline turns inactive when it fires, which
    // also stops the while loop; a successful reply to the call alone does not, since the answer
    // comes separately.
    loop_ = &loop;
    deadline.start(timeoutMs_);
    // The user's input waits: nothing else may start while the portal takes the still.
    while (!answered_ && callError.isEmpty() && !silent && deadline.isActive())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop is a local of this call; an answer arriving later must not reach it through the
    // pointer.
    loop_ = nullptr;
    unlisten(requestPath);
    times_.portal = double(clock.nsecsElapsed()) / 1e6;

    if (!callError.isEmpty())
        throw Exception(QStringLiteral("Screen capture in a Wayland session needs the desktop "
                                       "portal's screenshot, but %1")
                            .arg(callError));
    // Tested before code_, which still holds its starting 2 here and would pass for a refusal.
    if (!answered_)
        throw Exception(QStringLiteral("The desktop portal did not answer the screenshot "
                                       "request within %1 seconds")
                            .arg(timeoutMs_ / 1000.0));
    if (code_ == 1)
        throw Exception(QStringLiteral("The screenshot was cancelled in the desktop portal"));
    if (code_ != 0)
        throw Exception(QStringLiteral("The desktop portal refused the screenshot"));

    // An answer without a uri entry gives an empty URL and fails the next test too.
    const QUrl uri(results_.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw Exception(QStringLiteral("The desktop portal's answer named no local file (%1)")
                            .arg(uri.toString()));
    const QString path = uri.toLocalFile();
    clock.restart();
    // The file is dealt with before decoding, so one made for this request does not stay behind
    // when its picture turns out unreadable.
    const QByteArray bytes = TakePortalFile(path, requestStart);
    times_.read = double(clock.nsecsElapsed()) / 1e6;

    clock.restart();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(Unreadable(path, reader.errorString()));
    // Cut in the screen reader can hand on an RGB32 still without copying or converting it.
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    times_.decode = double(clock.nsecsElapsed()) / 1e6;
    return image;
}

} // namespace snap

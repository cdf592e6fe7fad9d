/*
 * Speaks sway's IPC over its Unix socket and turns the window tree it returns into a layout that
 * can be searched by point. Request sends one framed message on a fresh connection and reads one
 * framed reply under a single deadline. ParseTree picks the primary output and has Walk sort the
 * visible windows into stacking order, so WindowAt can stop at the first hit. The locator asks for
 * a new tree at each lookup, converts between device pixels and layout units, and remembers the
 * found window's rectangle for GetWindowRect.
 */
#include "platform/wayland/SwayIpc.h"

#include "platform/wayland/PrimaryOutput.h"

#include "toolkit/core/Exceptions.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace snap::sway {

namespace {

// Spelled out as single characters so that there is no terminating NUL and sizeof is 6; the header
// is then 6 + 4 + 4 = 14 bytes.
constexpr char Magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t HeaderBytes = sizeof Magic + 8;
// A tree of thousands of windows is a few megabytes; anything far larger is no reply of sway's.
constexpr std::uint32_t MaxReply = 64u << 20;

Exception Failed(const QString& why)
{
    return Exception(QStringLiteral("sway's IPC did not answer: %1").arg(why));
}

// Closes the socket on every way out of Request, the exceptions included.
struct TFd {
    int fd = -1;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Waits for fd to be ready for events, within what is left of timeoutMs.
void Wait(int fd, short events, const QElapsedTimer& clock, int timeoutMs)
{
    for (;;) {
        // What is left is counted from the caller's clock, so one time limit spans the whole
        // request: with 1000 ms given and 300 spent sending, the reply has 700.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            throw Failed(QStringLiteral("no reply within %1 ms").arg(timeoutMs));
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left));
        // An error or hang-up also counts as ready; the read or send that follows reports it.
        if (n > 0)
            return;
        // A time-out or an interrupting signal goes round again, and the check at the top decides
        // whether time is left.
        if (n < 0 && errno != EINTR)
            throw Failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

void ReadAll(int fd, char* to, std::size_t n, const QElapsedTimer& clock, int timeoutMs)
{
    std::size_t done = 0;
    while (done < n) {
        Wait(fd, POLLIN, clock, timeoutMs);
        const ssize_t got = ::read(fd, to + done, n - done);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A read of 0 is the end of the stream: the other side closed before n bytes had come.
        if (got <= 0)
            throw Failed(QStringLiteral("the socket closed"));
        done += std::size_t(got);
    }
}

// Missing or non-numeric fields read as 0, which leaves an empty rectangle; the callers drop
// those.
QRect Rect(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    return QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                 o.value(QLatin1String("width")).toInt(), o.value(QLatin1String("height")).toInt());
}

// Kept apart while walking, since a fullscreen window may turn up in the tree after windows it
// covers.
struct TFound {
    QList<TWindow> fullscreen, floating, tiled;
};

// Floating lists are drawn in order, the last on top: walked backwards, topmost first.
void Walk(const QJsonObject& node, bool floating, TFound& found)
{
    const QJsonArray nodes = node.value(QLatin1String("nodes")).toArray();
    const QJsonArray floatingNodes = node.value(QLatin1String("floating_nodes")).toArray();
    const QString type = node.value(QLatin1String("type")).toString();
    // A window is a leaf container that carries a "visible" field; outputs, workspaces and split
    // containers fail one of these tests and are walked through instead.
    const bool view = nodes.isEmpty() && floatingNodes.isEmpty() &&
                      (type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
                      node.contains(QLatin1String("visible"));
    if (view) {
        if (!node.value(QLatin1String("visible")).toBool())
            return;
        TWindow w;
        w.id = node.value(QLatin1String("id")).toInteger();
        w.rect = Rect(node.value(QLatin1String("rect")));
        // The flag comes down from the parent, so a plain "con" inside a floating container counts
        // as floating too.
        w.floating = floating || type == QLatin1String("floating_con");
        w.shell = node.value(QLatin1String("shell")).toString();
        if (w.rect.isEmpty())
            return;
        if (node.value(QLatin1String("fullscreen_mode")).toInt() != 0)
            found.fullscreen.append(w);
        else if (w.floating)
            found.floating.append(w);
        else
            found.tiled.append(w);
        return;
    }
    // With floating nodes A, B the walk yields B, then A. Whatever lies below them inherits
    // floating = true.
    for (qsizetype i = floatingNodes.size() - 1; i >= 0; --i)
        Walk(floatingNodes.at(i).toObject(), true, found);
    for (const QJsonValue& child : nodes)
        Walk(child.toObject(), floating, found);
}

} // namespace

QString SocketPath()
{
    return qEnvironmentVariable("SWAYSOCK");
}

QByteArray Request(const QString& socket, std::uint32_t type, const QByteArray& payload,
                   int timeoutMs)
{
    // Started before connecting, so that connecting, sending and reading share timeoutMs.
    QElapsedTimer clock;
    clock.start();
    const QByteArray path = socket.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path has to be shorter than sun_path: the zeroed byte after it is its terminator.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof addr.sun_path)
        throw Failed(QStringLiteral("no socket named"));
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    // Non-blocking, so that no call outlasts the deadline; the waiting is done in Wait.
    TFd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (s.fd < 0)
        throw Failed(QString::fromLocal8Bit(std::strerror(errno)));
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS)
        throw Failed(QString::fromLocal8Bit(std::strerror(errno)));

    // A request for the tree with no payload is 14 bytes: the magic, length 0, type 4.
    QByteArray message(Magic, sizeof Magic);
    const std::uint32_t header[2] = {std::uint32_t(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    qsizetype sent = 0;
    while (sent < message.size()) {
        Wait(s.fd, POLLOUT, clock, timeoutMs);
        // A send may take part of the message, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(s.fd, message.constData() + sent,
                                 std::size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            throw Failed(QString::fromLocal8Bit(std::strerror(errno)));
        sent += n;
    }

    char head[HeaderBytes];
    ReadAll(s.fd, head, sizeof head, clock, timeoutMs);
    if (std::memcmp(head, Magic, sizeof Magic) != 0)
        throw Failed(QStringLiteral("the reply is not framed as sway frames it"));
    std::uint32_t length = 0, replyType = 0;
    // Copied out rather than read through a pointer, because the fields start at offset 6, which
    // is not aligned for 32-bit access.
    std::memcpy(&length, head + sizeof Magic, 4);
    std::memcpy(&replyType, head + sizeof Magic + 4, 4);
    // The length is checked before it is used to allocate. A reply of another type is refused even
    // if it is well framed.
    if (replyType != type || length > MaxReply)
        throw Failed(QStringLiteral("the reply is not framed as sway frames it"));
    // Left uninitialized because ReadAll either fills every byte or throws.
    QByteArray reply(qsizetype(length), Qt::Uninitialized);
    ReadAll(s.fd, reply.data(), length, clock, timeoutMs);
    return reply;
}

// Turns every failure of Request into false; a silent socket costs the default time-out.
bool Answers(const QString& socket)
{
    if (socket.isEmpty())
        return false;
    try {
        return QJsonDocument::fromJson(Request(socket, GetVersion)).isObject();
    } catch (const Exception&) {
        return false;
    }
}

// With the primary at 1920,0 and scale 1.5, layout point 2020,10 is 100,10 from its corner and
// becomes 150,15.
QPoint TLayout::ToDevice(const QPoint& p) const
{
    const QPoint d = p - primary.topLeft();
    return QPoint(qRound(d.x() * scale), qRound(d.y() * scale));
}

QRect TLayout::ToDevice(const QRect& r) const
{
    const QPoint tl = ToDevice(r.topLeft());
    // The size is scaled by itself, not from the two corners, so a window's device size does not
    // depend on where it stands.
    return QRect(tl, QSize(qRound(r.width() * scale), qRound(r.height() * scale)));
}

// Rounds down to the layout unit that holds the pixel: at scale 2, device 3 gives 1 and device -1
// gives -1, not 0.
QPoint TLayout::FromDevice(const QPoint& p) const
{
    const double k = scale > 0 ? scale : 1;
    return primary.topLeft() + QPoint(int(std::floor(p.x() / k)), int(std::floor(p.y() / k)));
}

TLayout ParseTree(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject())
        throw Exception(
            QStringLiteral("sway's window tree cannot be read: %1").arg(error.errorString()));
    const QJsonObject root = doc.object();
    TLayout layout;
    QList<QPoint> positions;
    QList<QRect> rects;
    QList<double> scales;
    for (const QJsonValue& v : root.value(QLatin1String("nodes")).toArray()) {
        const QJsonObject output = v.toObject();
        // Names starting with "__" are sway's internal outputs, such as the one that holds the
        // scratchpad.
        if (output.value(QLatin1String("type")).toString() != QLatin1String("output") ||
            output.value(QLatin1String("name")).toString().startsWith(QLatin1String("__")))
            continue;
        const QRect r = Rect(output.value(QLatin1String("rect")));
        if (r.isEmpty())
            continue;
        // The three lists grow together, so the index PrimaryOutput returns fits them all.
        rects.append(r);
        positions.append(r.topLeft());
        const double scale = output.value(QLatin1String("scale")).toDouble(1);
        scales.append(scale > 0 ? scale : 1);
    }
    // With no usable output the primary stays an empty rectangle and the scale 1.
    if (const int i = PrimaryOutput(positions); i >= 0) {
        layout.primary = rects.at(i);
        layout.scale = scales.at(i);
    }
    TFound found;
    // Starts at the root, outputs skipped above included; there the "visible" field decides.
    Walk(root, false, found);
    layout.windows = found.fullscreen + found.floating + found.tiled;
    return layout;
}

// The result points into layout.windows, so it lasts no longer than that list does.
const TWindow* WindowAt(const TLayout& layout, const QPoint& p)
{
    for (const TWindow& w : layout.windows)
        if (w.rect.contains(p))
            return &w;
    return nullptr;
}

} // namespace snap::sway

namespace snap {

TSwayWindowLocator::TSwayWindowLocator(QString socket, std::function<QPoint()> pointer)
    : socket_(std::move(socket)), pointer_(std::move(pointer))
{}

sway::TLayout TSwayWindowLocator::Read()
{
    return sway::ParseTree(sway::Request(socket_, sway::GetTree));
}

QPoint TSwayWindowLocator::CursorPos()
{
    return Read().ToDevice(pointer_());
}

// Takes device pixels, searches in layout units and stores the rectangle in device pixels again. 0
// means no window.
std::uintptr_t TSwayWindowLocator::WindowFromPoint(const QPoint& p)
{
    const sway::TLayout layout = Read();
    const sway::TWindow* w = sway::WindowAt(layout, layout.FromDevice(p));
    if (!w || w->id <= 0)
        return 0;
    const auto handle = std::uintptr_t(w->id);
    rects_.insert(handle, layout.ToDevice(w->rect));
    return handle;
}

// Answers from the last WindowFromPoint that found this handle, without asking sway; a handle not
// found before gives an empty rectangle.
QRect TSwayWindowLocator::GetWindowRect(std::uintptr_t window)
{
    return rects_.value(window);
}

} // namespace snap

#include "platform/x11/X11ScreenReader.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FrozenScreen.h"
#include "platform/x11/X11PixelLayout.h"
#include "platform/x11/X11ReadConnection.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <utility>

namespace snap {

namespace {

using x11::PlaceRows;
using x11::ScreenLayout;
using x11::TPixelLayout;

// The default colour map for an 8-bit screen.
QList<QRgb> ColourTable(xcb_connection_t* c)
{
    QList<QRgb> table(256, qRgb(0, 0, 0));
    xcb_screen_t* screen = x11::DefaultScreen();
    if (!screen)
        return table;
    std::uint32_t pixels[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        pixels[i] = i;
    auto reply = x11::Reply(xcb_query_colors_reply(
        c, xcb_query_colors(c, screen->default_colormap, 256, pixels), nullptr));
    if (!reply)
        return table;
    const xcb_rgb_t* colours = xcb_query_colors_colors(reply.get());
    const int n = std::min(256, xcb_query_colors_colors_length(reply.get()));
    for (int i = 0; i < n; ++i)
        table[i] = qRgb(colours[i].red >> 8, colours[i].green >> 8, colours[i].blue >> 8);
    return table;
}

std::size_t ZPixmapStride(int width, int bitsPerPixel, int pad)
{
    const std::size_t bits =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel);
    const std::size_t padBits = static_cast<std::size_t>(pad > 0 ? pad : 32);
    return (bits + padBits - 1) / padBits * padBits / 8;
}

std::size_t RoundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

Exception TooLarge(std::int64_t width, std::int64_t height)
{
    return Exception(
        QStringLiteral("Not enough memory for a bitmap of %1 x %2 pixels").arg(width).arg(height));
}

// What a grab of r reads: the part of the root inside it, in the server's layout, and whether
// the image can be the segment itself. An empty size: nothing to read.
struct TGrabPlan {
    TPixelLayout layout;
    QSize size;
    QRect wanted; // r on the root
    QRect area;   // the part of it on the root
    std::size_t stride = 0;
    bool handOut = false;
    std::size_t Bytes() const { return stride * static_cast<std::size_t>(area.height()); }
};

TGrabPlan PlanGrab(xcb_connection_t* conn, const QRect& r)
{
    using R = TX11ScreenReader;
    TGrabPlan plan;
    // Computed in 64 bits: a QRect's own width() can overflow for extreme corners.
    const std::int64_t width = std::int64_t(r.right()) - r.left() + 1;
    const std::int64_t height = std::int64_t(r.bottom()) - r.top() + 1;
    if (width <= 0 || height <= 0)
        return plan;
    if (width > R::MaxSide || height > R::MaxSide || width * height * 4 > R::MaxBytes)
        throw TooLarge(width, height);

    plan.layout = ScreenLayout(conn);
    if (plan.layout.format == QImage::Format_Invalid)
        throw Exception(QStringLiteral("Cannot read a screen of depth %1").arg(plan.layout.depth));

    plan.size = QSize(static_cast<int>(width), static_cast<int>(height));
    xcb_screen_t* screen = x11::DefaultScreen();
    const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // Corners far beyond any screen cannot overlap it; keep the sums below in range.
    const bool farAway =
        std::abs(std::int64_t(r.left())) > (1 << 30) || std::abs(std::int64_t(r.top())) > (1 << 30);
    plan.wanted = QRect(farAway ? QPoint(-2 * int(R::MaxSide), 0)
                                : r.topLeft() + x11::PrimaryGeometry().topLeft(),
                        plan.size);
    plan.area = plan.wanted.intersected(rootRect);
    plan.stride = plan.area.isEmpty() ? 0
                                      : ZPixmapStride(plan.area.width(), plan.layout.bitsPerPixel,
                                                      plan.layout.scanlinePad);
    plan.handOut = plan.area == plan.wanted && plan.Bytes() >= R::MinHandOutBytes;
    return plan;
}

// Whether a segment of `have` bytes serves a read of `need`: one far larger waits for a larger
// read rather than become an image's.
bool Fits(std::size_t have, std::size_t need, bool forImage)
{
    return have >= need && !(forImage && have - need > need / 8);
}

} // namespace

struct TX11ScreenReader::TSegment {
    unsigned char* addr = nullptr;
    std::size_t size = 0;
    int shmId = -1;
    xcb_shm_seg_t seg = 0;            // the server's attachment; 0 while it holds none
    xcb_connection_t* conn = nullptr; // the attachment's
    // On the reader's own connection, which whoever holds the segment keeps open.
    bool own = false;
};

struct TX11ScreenReader::TIdle {
    std::mutex mutex;
    // Kept open while a segment attached on it may come back here.
    std::shared_ptr<x11::TReadConnection> line;
    bool readerAlive = true;
    // Counts the segments put in the slot: a let-go armed for an older one leaves a newer one.
    std::uint64_t generation = 0;
    std::atomic<int> letGoMs{TX11ScreenReader::IdleLetGoMs};
    TSegment segment; // the server still attached
};

// An image's segment: unmapped when this goes; the server attached until the image goes.
struct TX11ScreenReader::THandedOut {
    THandedOut(TSegment s, std::shared_ptr<x11::TReadConnection> l, std::shared_ptr<TIdle> i)
        : segment(s), line(std::move(l)), idle(std::move(i))
    {}
    ~THandedOut()
    {
        if (segment.addr)
            shmdt(segment.addr);
    }
    THandedOut(const THandedOut&) = delete;
    THandedOut& operator=(const THandedOut&) = delete;

    TSegment segment;
    std::shared_ptr<x11::TReadConnection> line; // open until the segment is detached
    std::shared_ptr<TIdle> idle;
};

TX11ScreenReader::TX11ScreenReader(EPath path)
    : conn_(x11::Connection()), idle_(std::make_shared<TIdle>()),
      pixmaps_(std::make_shared<TX11PixmapSlot>(conn_))
{
    if (!conn_ || path == EPath::CoreOnly)
        return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_shm_id);
    if (!ext || !ext->present)
        return;
    auto version =
        x11::Reply(xcb_shm_query_version_reply(conn_, xcb_shm_query_version(conn_), nullptr));
    shmUsable_ = version != nullptr;
    ownLine_ = path == EPath::Auto;
}

TX11ScreenReader::~TX11ScreenReader()
{
    TSegment s;
    {
        std::lock_guard lock(idle_->mutex);
        idle_->readerAlive = false;
        s = std::exchange(idle_->segment, TSegment());
    }
    Free(s);
}

void TX11ScreenReader::SetIdleLetGo(int ms)
{
    idle_->letGoMs = ms;
}

TX11ScreenReader::TSegment TX11ScreenReader::TakeIdle()
{
    std::lock_guard lock(idle_->mutex);
    return std::exchange(idle_->segment, TSegment());
}

void TX11ScreenReader::PutBack(TSegment& s)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(idle_->mutex);
        // An image may have given its segment back meanwhile: the larger one stays.
        if (idle_->segment.size < s.size) {
            std::swap(idle_->segment, s);
            generation = ++idle_->generation;
        }
    }
    Free(s);
    if (generation)
        LetGoLater(idle_, generation);
}

void TX11ScreenReader::LetGoLater(const std::shared_ptr<TIdle>& idle, std::uint64_t generation)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    std::weak_ptr<TIdle> weak = idle;
    const int ms = idle->letGoMs;
    auto arm = [weak, generation, ms] {
        QTimer::singleShot(ms, QCoreApplication::instance(), [weak, generation] {
            const std::shared_ptr<TIdle> slot = weak.lock();
            if (!slot)
                return;
            TSegment s;
            {
                std::lock_guard lock(slot->mutex);
                if (slot->generation != generation || !slot->readerAlive)
                    return;
                s = std::exchange(slot->segment, TSegment());
            }
            Free(s);
        });
    };
    if (QThread::currentThread() == app->thread())
        arm();
    else
        QMetaObject::invokeMethod(app, arm, Qt::QueuedConnection);
}

// On the application's thread only, unless on the reader's own connection.
void TX11ScreenReader::DetachFromServer(TSegment& s)
{
    // Qt's connection goes with the application; the server drops the segment itself then.
    if (s.seg && (s.own || x11::Connection() == s.conn)) {
        xcb_shm_detach(s.conn, s.seg);
        xcb_flush(s.conn);
    }
    s.seg = 0;
}

void TX11ScreenReader::Free(TSegment& s)
{
    DetachFromServer(s);
    if (s.addr)
        shmdt(s.addr);
    s = TSegment();
}

void TX11ScreenReader::ImageReleased(void* info)
{
    std::shared_ptr<THandedOut> handed(static_cast<THandedOut*>(info));
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(handed->idle->mutex);
        if (handed->idle->readerAlive && !handed->idle->segment.addr) {
            handed->idle->segment = std::exchange(handed->segment, TSegment());
            generation = ++handed->idle->generation;
        }
    }
    if (generation) {
        // Kept for the next read, the server still attached; given back if none comes soon.
        LetGoLater(handed->idle, generation);
        return;
    }
    // Images go on any thread, Qt's connection is for the application's; the unmapping goes with
    // `handed`.
    QCoreApplication* app = QCoreApplication::instance();
    if (handed->segment.own || (app && QThread::currentThread() == app->thread())) {
        DetachFromServer(handed->segment);
        return;
    }
    if (!app)
        return; // the connection went with the application, the server's attachment with it
    QMetaObject::invokeMethod(
        app, [handed] { DetachFromServer(handed->segment); }, Qt::QueuedConnection);
}

bool TX11ScreenReader::ReadShm(const QRect& area, std::size_t stride, bool forImage, TSegment& s)
{
    const std::size_t bytes = stride * static_cast<std::size_t>(area.height());
    xcb_connection_t* conn = ReadConnection();
    s = TakeIdle();
    if (s.addr && s.size < bytes)
        Free(s);
    else if (s.addr && !Fits(s.size, bytes, forImage))
        PutBack(s); // far larger than this image needs: left for the next larger read
    const bool fresh = !s.addr;
    xcb_void_cookie_t attach{};
    if (fresh) {
        if (!Create(bytes, s))
            return false; // out of segments or memory for now: this read goes the core way
        attach = xcb_shm_attach_checked(conn, s.seg, static_cast<std::uint32_t>(s.shmId), 0);
    }
    const auto read = [&](xcb_connection_t* c) {
        return xcb_shm_get_image(
            c, x11::Root(), static_cast<std::int16_t>(area.x()),
            static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, s.seg, 0);
    };
    const auto request = line_ ? line_->AfterApplication(read) : read(conn);
    // Checked after the read went out, whose reply answers for it: no extra round trip.
    if (fresh && !Attached(s, attach)) {
        std::free(xcb_shm_get_image_reply(conn, request, nullptr));
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    auto reply = x11::Reply(static_cast<xcb_shm_get_image_reply_t*>(
        line_ ? line_->WaitForReply(request.sequence, &error)
              : xcb_shm_get_image_reply(conn, request, &error)));
    if (line_)
        line_->DrainErrors();
    if (error || !reply) {
        std::free(error);
        PutBack(s);
        return false;
    }
    return true;
}

bool TX11ScreenReader::Create(std::size_t bytes, TSegment& s)
{
    const std::size_t size = RoundUp(bytes, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    s.shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (s.shmId < 0)
        return false;
    void* addr = shmat(s.shmId, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(s.shmId, IPC_RMID, nullptr);
        s = TSegment();
        return false;
    }
    s.addr = static_cast<unsigned char*>(addr);
    s.size = size;
    s.conn = ReadConnection();
    s.own = line_ != nullptr;
    s.seg = xcb_generate_id(s.conn);
    return true;
}

xcb_connection_t* TX11ScreenReader::ReadConnection()
{
    if (ownLine_) {
        ownLine_ = false;
        line_ = x11::TReadConnection::Open(conn_);
        std::lock_guard lock(idle_->mutex);
        idle_->line = line_;
    }
    return line_ ? line_->Get() : conn_;
}

bool TX11ScreenReader::Attached(TSegment& s, xcb_void_cookie_t attach)
{
    xcb_generic_error_t* error = xcb_request_check(s.conn, attach);
    shmctl(s.shmId, IPC_RMID, nullptr); // both sides hold it: it goes with the last detach
    if (!error)
        return true;
    std::free(error);
    s.seg = 0; // never attached: nothing to detach
    Free(s);
    shmUsable_ = false; // e.g. a server on another machine
    qCWarning(lcX11) << "the X server cannot attach shared memory: screen reads copy through the "
                        "connection from now on";
    return false;
}

void TX11ScreenReader::PrepareGrab(const QRect& r)
{
    if (!shmUsable_ || !conn_ || x11::Connection() != conn_ || xcb_connection_has_error(conn_) ||
        x11::IsXWayland())
        return;
    TGrabPlan plan;
    try {
        plan = PlanGrab(conn_, r);
    } catch (const Exception&) {
        return; // the grab says why
    }
    // Reads that copy make do with whichever segment waits.
    if (!plan.handOut)
        return;
    const std::size_t bytes = plan.Bytes();
    TSegment s = TakeIdle();
    if (s.addr && Fits(s.size, bytes, true)) {
        PutBack(s);
        return;
    }
    Free(s);
    if (!Create(bytes, s)) {
        qCWarning(lcX11) << "no shared memory to prepare a grab of" << bytes << "bytes in";
        return;
    }
    xcb_connection_t* conn = s.conn;
    if (!Attached(s, xcb_shm_attach_checked(conn, s.seg, static_cast<std::uint32_t>(s.shmId), 0)))
        return;
    // The server's first touch of fresh memory costs it several times the copy itself: it
    // pays that now, during the wait, with a read whose pixels the grab then writes over.
    const auto warm = xcb_shm_get_image(
        conn, x11::Root(), static_cast<std::int16_t>(plan.area.x()),
        static_cast<std::int16_t>(plan.area.y()), static_cast<std::uint16_t>(plan.area.width()),
        static_cast<std::uint16_t>(plan.area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, s.seg, 0);
    xcb_discard_reply(conn, warm.sequence);
    xcb_flush(conn);
    PutBack(s);
}

void TX11ScreenReader::Sync()
{
    if (line_)
        line_->Sync();
    if (conn_ && x11::Connection() == conn_)
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

QImage TX11ScreenReader::HandOut(TSegment& s, const QSize& size, std::size_t stride,
                                 QImage::Format format)
{
    auto* handed = new THandedOut(std::exchange(s, TSegment()), line_, idle_);
    QImage image(handed->segment.addr, size.width(), size.height(), static_cast<qsizetype>(stride),
                 format, &ImageReleased, handed);
    if (image.isNull())
        ImageReleased(handed);
    return image;
}

void TX11ScreenReader::ReadCore(const QRect& area, QImage& out, const QPoint& at)
{
    xcb_generic_error_t* error = nullptr;
    auto reply = x11::Reply(xcb_get_image_reply(
        conn_,
        xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, x11::Root(),
                      static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                      static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        &error));
    if (error || !reply) {
        std::free(error);
        throw Exception(QStringLiteral("Cannot read the screen"));
    }
    const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    const std::size_t stride = length / static_cast<std::size_t>(area.height());
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * (out.depth() / 8);
    if (stride < rowBytes)
        throw Exception(QStringLiteral("Cannot read the screen"));
    PlaceRows(xcb_get_image_data(reply.get()), stride, area.width(), area.height(), out, at);
}

std::unique_ptr<IFrozenScreen> TX11ScreenReader::FreezeScreen(const QRect& wanted)
{
    if (!conn_ || x11::Connection() != conn_ || xcb_connection_has_error(conn_) ||
        x11::IsXWayland() || !x11::DefaultScreen())
        return nullptr;
    const TPixelLayout layout = ScreenLayout(conn_);
    // Read back as the grab reads the screen; 8-bit screens keep the client-side copy.
    if (layout.format != QImage::Format_RGB32 && layout.format != QImage::Format_RGB16)
        return nullptr;
    if (wanted.isEmpty() || wanted.width() > MaxSide || wanted.height() > MaxSide ||
        std::abs(wanted.left()) > MaxSide || std::abs(wanted.top()) > MaxSide)
        return nullptr;
    const QRect area = wanted.translated(x11::PrimaryGeometry().topLeft());
    return MakeX11FrozenScreen(conn_, area, layout, pixmaps_, idle_->letGoMs);
}

QSize TX11ScreenReader::ScreenSize()
{
    return x11::PrimaryGeometry().size();
}

QImage TX11ScreenReader::Grab(const QRect& r)
{
    if (x11::IsXWayland())
        throw Exception(
            QStringLiteral("Screen capture needs an X11 session; this is a Wayland session"));
    if (!conn_ || x11::Connection() != conn_ || xcb_connection_has_error(conn_))
        throw Exception(QStringLiteral("Screen capture needs an X11 session"));

    // Computed in 64 bits: a QRect's own width() can overflow for extreme corners.
    const TGrabPlan plan = PlanGrab(conn_, r);
    if (plan.size.isEmpty())
        return QImage();
    const auto tooLarge = [&] { return TooLarge(plan.size.width(), plan.size.height()); };
    const TPixelLayout& layout = plan.layout;
    const QSize& size = plan.size;
    const QRect& wanted = plan.wanted;
    const QRect& area = plan.area;
    const std::size_t stride = plan.stride;
    const bool handOut = plan.handOut;
    lastShm_ = false;

    TSegment segment;
    const bool readShm = !area.isEmpty() && shmUsable_ && ReadShm(area, stride, handOut, segment);
    if (readShm && handOut) {
        QImage image = HandOut(segment, size, stride, layout.format);
        if (!image.isNull()) {
            if (layout.format == QImage::Format_Indexed8)
                image.setColorTable(ColourTable(conn_));
            lastShm_ = true;
            return image;
        }
        throw tooLarge();
    }

    QImage out(size, layout.format);
    if (out.isNull()) {
        if (readShm)
            PutBack(segment);
        throw tooLarge();
    }
    if (layout.format == QImage::Format_Indexed8)
        out.setColorTable(ColourTable(conn_));
    if (area != wanted)
        out.fill(0); // off screen stays black
    if (area.isEmpty())
        return out;
    const QPoint at = area.topLeft() - wanted.topLeft();
    if (readShm) {
        PlaceRows(segment.addr, stride, area.width(), area.height(), out, at);
        PutBack(segment);
        lastShm_ = true;
        return out;
    }
    ReadCore(area, out, at);
    return out;
}

} // namespace snap

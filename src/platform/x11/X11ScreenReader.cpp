#include "platform/x11/X11ScreenReader.h"

#include "platform/x11/X11Connection.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace snap {

namespace {

struct TPixelLayout {
    QImage::Format format = QImage::Format_Invalid;
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    int depth = 0;
};

TPixelLayout ScreenLayout(xcb_connection_t* c)
{
    TPixelLayout layout;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_t* screen = x11::DefaultScreen();
    if (!screen)
        return layout;
    layout.depth = screen->root_depth;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == layout.depth) {
            layout.bitsPerPixel = it.data->bits_per_pixel;
            layout.scanlinePad = it.data->scanline_pad;
        }
    const bool hostLsb = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const bool serverLsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (hostLsb != serverLsb && layout.bitsPerPixel > 8)
        return layout; // the rows would need byte swapping: not offered
    switch (layout.bitsPerPixel) {
    case 32:
        if (layout.depth == 24 || layout.depth == 32)
            layout.format = QImage::Format_RGB32;
        break;
    case 24:
        if (layout.depth == 24)
            layout.format = QImage::Format_BGR888;
        break;
    case 16:
        if (layout.depth == 16)
            layout.format = QImage::Format_RGB16;
        else if (layout.depth == 15)
            layout.format = QImage::Format_RGB555;
        break;
    case 8:
        if (layout.depth == 8)
            layout.format = QImage::Format_Indexed8;
        break;
    default:
        break;
    }
    return layout;
}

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

// Copies rows of a Z-pixmap into out at `at`: one block when the layouts agree.
void PlaceRows(const unsigned char* src, std::size_t srcStride, int width, int height, QImage& out,
               const QPoint& at)
{
    const std::size_t bytesPerPixel = static_cast<std::size_t>(out.depth() / 8);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    const std::size_t dstStride = static_cast<std::size_t>(out.bytesPerLine());
    unsigned char* dst = out.bits() + static_cast<std::size_t>(at.y()) * dstStride +
                         static_cast<std::size_t>(at.x()) * bytesPerPixel;
    if (at.x() == 0 && width == out.width() && srcStride == dstStride) {
        std::memcpy(dst, src, srcStride * static_cast<std::size_t>(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * dstStride,
                    src + static_cast<std::size_t>(y) * srcStride, rowBytes);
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

// The last overlay's pixmap, kept a while for the next: the server has its pages already, so
// the copy of the screen into it costs a plain copy instead of fresh memory being zeroed.
struct TX11ScreenReader::TPixmapSlot {
    explicit TPixmapSlot(xcb_connection_t* c) : conn(c) {}
    ~TPixmapSlot() { Free(); }
    void Free()
    {
        if (pixmap && x11::Connection() == conn) {
            xcb_free_pixmap(conn, pixmap);
            xcb_flush(conn);
        }
        pixmap = 0;
    }
    xcb_connection_t* conn;
    xcb_pixmap_t pixmap = 0;
    QSize size;
    int depth = 0;
    std::uint64_t generation = 0; // counts the pixmaps put back: a let-go leaves a newer one
};

namespace {

// The frozen screen in a pixmap of the server's: the copy, the background of the overlay and
// the band's inversions all happen in the server, so no frame crosses the connection.
class TX11FrozenScreen : public IFrozenScreen {
public:
    using TSlot = TX11ScreenReader::TPixmapSlot;
    TX11FrozenScreen(xcb_connection_t* conn, const QRect& area, const TPixelLayout& layout,
                     std::shared_ptr<TSlot> slot, int letGoMs)
        : conn_(conn), area_(area), layout_(layout), slot_(std::move(slot)), letGoMs_(letGoMs)
    {
        xcb_screen_t* screen = x11::DefaultScreen();
        const xcb_window_t root = screen->root;
        if (slot_ && slot_->pixmap && slot_->size == area.size() && slot_->depth == layout_.depth) {
            pixmap_ = std::exchange(slot_->pixmap, 0);
        } else {
            if (slot_)
                slot_->Free();
            pixmap_ = xcb_generate_id(conn_);
            xcb_create_pixmap(conn_, std::uint8_t(layout_.depth), pixmap_, root,
                              std::uint16_t(area.width()), std::uint16_t(area.height()));
        }
        // What the screen shows: the root with every window on it.
        copyGc_ = xcb_generate_id(conn_);
        const std::uint32_t copyValues[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
        xcb_create_gc(conn_, copyGc_, pixmap_, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES,
                      copyValues);
        xcb_copy_area(conn_, root, pixmap_, copyGc_, std::int16_t(area.x()), std::int16_t(area.y()),
                      0, 0, std::uint16_t(area.width()), std::uint16_t(area.height()));
        // The band: every other pixel exclusive-ored with all ones, through a 2x2 stipple.
        stipple_ = xcb_generate_id(conn_);
        xcb_create_pixmap(conn_, 1, stipple_, root, 2, 2);
        const xcb_gcontext_t bits = xcb_generate_id(conn_);
        const std::uint32_t zero[] = {0};
        xcb_create_gc(conn_, bits, stipple_, XCB_GC_FOREGROUND, zero);
        const xcb_rectangle_t all{0, 0, 2, 2};
        xcb_poly_fill_rectangle(conn_, stipple_, bits, 1, &all);
        const std::uint32_t one[] = {1};
        xcb_change_gc(conn_, bits, XCB_GC_FOREGROUND, one);
        const xcb_point_t diagonal[] = {{0, 0}, {1, 1}};
        xcb_poly_point(conn_, XCB_COORD_MODE_ORIGIN, stipple_, bits, 2, diagonal);
        xcb_free_gc(conn_, bits);
        invertGc_ = xcb_generate_id(conn_);
        const std::uint32_t invertValues[] = {
            XCB_GX_XOR, 0xffffffffu, XCB_FILL_STYLE_STIPPLED, stipple_, 0, 0, 0};
        xcb_create_gc(conn_, invertGc_, pixmap_,
                      XCB_GC_FUNCTION | XCB_GC_FOREGROUND | XCB_GC_FILL_STYLE | XCB_GC_STIPPLE |
                          XCB_GC_TILE_STIPPLE_ORIGIN_X | XCB_GC_TILE_STIPPLE_ORIGIN_Y |
                          XCB_GC_GRAPHICS_EXPOSURES,
                      invertValues);
        xcb_flush(conn_);
    }
    ~TX11FrozenScreen() override
    {
        // The connection goes with the application, and the server frees all of it then.
        if (x11::Connection() != conn_)
            return;
        if (window_) {
            const std::uint32_t none[] = {XCB_BACK_PIXMAP_NONE};
            xcb_change_window_attributes(conn_, window_, XCB_CW_BACK_PIXMAP, none);
        }
        xcb_free_gc(conn_, invertGc_);
        xcb_free_gc(conn_, copyGc_);
        xcb_free_pixmap(conn_, stipple_);
        if (slot_ && !slot_->pixmap) {
            slot_->pixmap = pixmap_;
            slot_->size = area_.size();
            slot_->depth = layout_.depth;
            LetGoLater(slot_, ++slot_->generation, letGoMs_);
        } else {
            xcb_free_pixmap(conn_, pixmap_);
        }
        xcb_flush(conn_);
    }
    TX11FrozenScreen(const TX11FrozenScreen&) = delete;
    TX11FrozenScreen& operator=(const TX11FrozenScreen&) = delete;

    bool ShowIn(std::uintptr_t window) override
    {
        const auto w = static_cast<xcb_window_t>(window);
        auto geometry =
            x11::Reply(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr));
        if (!geometry || geometry->depth != layout_.depth) {
            qCWarning(lcX11) << "the overlay window cannot show the frozen screen as its background"
                             << (geometry ? int(geometry->depth) : -1) << layout_.depth;
            return false;
        }
        const std::uint32_t background[] = {pixmap_};
        xcb_change_window_attributes(conn_, w, XCB_CW_BACK_PIXMAP, background);
        xcb_clear_area(conn_, 0, w, 0, 0, 0, 0);
        xcb_flush(conn_);
        window_ = w;
        return true;
    }

    void InvertCheckered(const QList<QRect>& rects) override
    {
        if (rects.isEmpty())
            return;
        std::vector<xcb_rectangle_t> boxes;
        boxes.reserve(std::size_t(rects.size()));
        for (const QRect& r : rects)
            boxes.push_back({std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                             std::uint16_t(r.height())});
        xcb_poly_fill_rectangle(conn_, pixmap_, invertGc_, std::uint32_t(boxes.size()),
                                boxes.data());
        if (window_)
            for (const xcb_rectangle_t& b : boxes)
                xcb_clear_area(conn_, 0, window_, b.x, b.y, b.width, b.height);
        xcb_flush(conn_);
    }

    QImage Read() override
    {
        QImage out(area_.size(), layout_.format);
        auto reply = x11::Reply(xcb_get_image_reply(
            conn_,
            xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, 0, 0,
                          std::uint16_t(area_.width()), std::uint16_t(area_.height()), ~0u),
            nullptr));
        if (!reply || out.isNull())
            return QImage();
        const std::size_t length = std::size_t(xcb_get_image_data_length(reply.get()));
        const std::size_t stride = length / std::size_t(area_.height());
        if (stride < std::size_t(area_.width()) * std::size_t(out.depth() / 8))
            return QImage();
        PlaceRows(xcb_get_image_data(reply.get()), stride, area_.width(), area_.height(), out,
                  QPoint());
        return out;
    }

private:
    xcb_connection_t* conn_;
    QRect area_;
    TPixelLayout layout_;
    xcb_pixmap_t pixmap_ = 0;
    xcb_pixmap_t stipple_ = 0;
    xcb_gcontext_t copyGc_ = 0;
    xcb_gcontext_t invertGc_ = 0;
    xcb_window_t window_ = 0;
    std::shared_ptr<TSlot> slot_;
    int letGoMs_;

    static void LetGoLater(const std::shared_ptr<TSlot>& slot, std::uint64_t generation, int ms)
    {
        if (!QCoreApplication::instance())
            return;
        std::weak_ptr<TSlot> weak = slot;
        QTimer::singleShot(ms, QCoreApplication::instance(), [weak, generation] {
            if (const std::shared_ptr<TSlot> s = weak.lock(); s && s->generation == generation)
                s->Free();
        });
    }
};

} // namespace

struct TX11ScreenReader::TSegment {
    unsigned char* addr = nullptr;
    std::size_t size = 0;
    int shmId = -1;
    xcb_shm_seg_t seg = 0; // the server's attachment; 0 while it holds none
};

struct TX11ScreenReader::TIdle {
    explicit TIdle(xcb_connection_t* c) : conn(c) {}
    xcb_connection_t* conn;
    std::mutex mutex;
    bool readerAlive = true;
    // Counts the segments put in the slot: a let-go armed for an older one leaves a newer one.
    std::uint64_t generation = 0;
    std::atomic<int> letGoMs{TX11ScreenReader::IdleLetGoMs};
    TSegment segment; // the server still attached
};

// An image's segment: unmapped when this goes; the server attached until the image goes.
struct TX11ScreenReader::THandedOut {
    THandedOut(TSegment s, xcb_connection_t* c, std::shared_ptr<TIdle> i)
        : segment(s), conn(c), idle(std::move(i))
    {}
    ~THandedOut()
    {
        if (segment.addr)
            shmdt(segment.addr);
    }
    THandedOut(const THandedOut&) = delete;
    THandedOut& operator=(const THandedOut&) = delete;

    TSegment segment;
    xcb_connection_t* conn;
    std::shared_ptr<TIdle> idle;
};

TX11ScreenReader::TX11ScreenReader(EPath path)
    : conn_(x11::Connection()), idle_(std::make_shared<TIdle>(conn_)),
      pixmaps_(std::make_shared<TPixmapSlot>(conn_))
{
    if (!conn_ || path == EPath::CoreOnly)
        return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_shm_id);
    if (!ext || !ext->present)
        return;
    auto version =
        x11::Reply(xcb_shm_query_version_reply(conn_, xcb_shm_query_version(conn_), nullptr));
    shmUsable_ = version != nullptr;
}

TX11ScreenReader::~TX11ScreenReader()
{
    TSegment s;
    {
        std::lock_guard lock(idle_->mutex);
        idle_->readerAlive = false;
        s = std::exchange(idle_->segment, TSegment());
    }
    Free(conn_, s);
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
    Free(conn_, s);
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
            Free(slot->conn, s);
        });
    };
    if (QThread::currentThread() == app->thread())
        arm();
    else
        QMetaObject::invokeMethod(app, arm, Qt::QueuedConnection);
}

// On the application's thread only.
void TX11ScreenReader::DetachFromServer(xcb_connection_t* conn, TSegment& s)
{
    // The connection goes with the application; the server drops the segment itself then.
    if (s.seg && x11::Connection() == conn) {
        xcb_shm_detach(conn, s.seg);
        xcb_flush(conn);
    }
    s.seg = 0;
}

void TX11ScreenReader::Free(xcb_connection_t* conn, TSegment& s)
{
    DetachFromServer(conn, s);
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
    // Images go on any thread, X is for the application's; the unmapping goes with `handed`.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // the connection went with the application, the server's attachment with it
    if (QThread::currentThread() == app->thread()) {
        DetachFromServer(handed->conn, handed->segment);
        return;
    }
    QMetaObject::invokeMethod(
        app, [handed] { DetachFromServer(handed->conn, handed->segment); }, Qt::QueuedConnection);
}

bool TX11ScreenReader::ReadShm(const QRect& area, std::size_t stride, bool forImage, TSegment& s)
{
    const std::size_t bytes = stride * static_cast<std::size_t>(area.height());
    s = TakeIdle();
    if (s.addr && s.size < bytes)
        Free(conn_, s);
    else if (s.addr && !Fits(s.size, bytes, forImage))
        PutBack(s); // far larger than this image needs: left for the next larger read
    const bool fresh = !s.addr;
    xcb_void_cookie_t attach{};
    if (fresh) {
        if (!Create(bytes, s))
            return false; // out of segments or memory for now: this read goes the core way
        attach = xcb_shm_attach_checked(conn_, s.seg, static_cast<std::uint32_t>(s.shmId), 0);
    }
    const auto request = xcb_shm_get_image(
        conn_, x11::Root(), static_cast<std::int16_t>(area.x()),
        static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
        static_cast<std::uint16_t>(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, s.seg, 0);
    // Checked after the read went out, whose reply answers for it: no extra round trip.
    if (fresh && !Attached(s, attach)) {
        std::free(xcb_shm_get_image_reply(conn_, request, nullptr));
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    auto reply = x11::Reply(xcb_shm_get_image_reply(conn_, request, &error));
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
    s.seg = xcb_generate_id(conn_);
    return true;
}

bool TX11ScreenReader::Attached(TSegment& s, xcb_void_cookie_t attach)
{
    xcb_generic_error_t* error = xcb_request_check(conn_, attach);
    shmctl(s.shmId, IPC_RMID, nullptr); // both sides hold it: it goes with the last detach
    if (!error)
        return true;
    std::free(error);
    s.seg = 0; // never attached: nothing to detach
    Free(conn_, s);
    shmUsable_ = false; // e.g. a server on another machine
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
    Free(conn_, s);
    if (!Create(bytes, s)) {
        qCWarning(lcX11) << "no shared memory to prepare a grab of" << bytes << "bytes in";
        return;
    }
    if (!Attached(s, xcb_shm_attach_checked(conn_, s.seg, static_cast<std::uint32_t>(s.shmId), 0)))
        return;
    // The server's first touch of fresh memory costs it several times the copy itself: it
    // pays that now, during the wait, with a read whose pixels the grab then writes over.
    const auto warm = xcb_shm_get_image(
        conn_, x11::Root(), static_cast<std::int16_t>(plan.area.x()),
        static_cast<std::int16_t>(plan.area.y()), static_cast<std::uint16_t>(plan.area.width()),
        static_cast<std::uint16_t>(plan.area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, s.seg, 0);
    xcb_discard_reply(conn_, warm.sequence);
    xcb_flush(conn_);
    PutBack(s);
}

QImage TX11ScreenReader::HandOut(TSegment& s, const QSize& size, std::size_t stride,
                                 QImage::Format format)
{
    auto* handed = new THandedOut(std::exchange(s, TSegment()), conn_, idle_);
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

std::unique_ptr<IFrozenScreen> TX11ScreenReader::FreezeScreen()
{
    if (!conn_ || x11::Connection() != conn_ || xcb_connection_has_error(conn_) ||
        x11::IsXWayland() || !x11::DefaultScreen())
        return nullptr;
    const TPixelLayout layout = ScreenLayout(conn_);
    // Read back as the grab reads the screen; 8-bit screens keep the client-side copy.
    if (layout.format != QImage::Format_RGB32 && layout.format != QImage::Format_RGB16)
        return nullptr;
    const QRect area = x11::PrimaryGeometry();
    if (area.isEmpty() || area.width() > MaxSide || area.height() > MaxSide)
        return nullptr;
    return std::make_unique<TX11FrozenScreen>(conn_, area, layout, pixmaps_, idle_->letGoMs);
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

/*
 * Reads the screen through the compositor's wlr screen copy and hands it out as RGB32 images. Open
 * connects and binds what the registry announces; listeners then fill in each output's description
 * as events are dispatched. Grab places the outputs in one coordinate system, the primary's device
 * pixels from its top-left, has Copy fetch those that overlap the request into shared memory, and
 * assembles the pieces. Events are dispatched only inside Pump and Catch, on the caller's thread.
 * An unplugged output is merely marked when its event arrives and is freed by the next Catch,
 * since a copy may still be using it.
 */
#include "platform/wayland/WlrScreenReader.h"

#include "platform/wayland/PrimaryOutput.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace snap {

namespace {

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The 32-bit shared-memory layouts a compositor offers for its outputs, and whether their bytes
// are Qt's RGB32 (B, G, R, X in memory) or the other way round.
bool Supported(std::uint32_t format, bool* swapped)
{
    switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
        *swapped = false;
        return true;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        *swapped = true;
        return true;
    default:
        return false;
    }
}

// Rows of 32-bit pixels as RGB32: the fourth byte, padding or alpha, set.
void CopyRow(std::uint32_t* to, const std::uint32_t* from, int n, bool swapped)
{
    if (!swapped) {
        for (int i = 0; i < n; ++i)
            to[i] = from[i] | 0xff000000u;
        return;
    }
    for (int i = 0; i < n; ++i) {
        const std::uint32_t p = from[i];
        // Swaps the first and third bytes and keeps the second: 0x00112233 becomes 0xff332211.
        to[i] = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
    }
}

Exception TooLarge(std::int64_t width, std::int64_t height)
{
    return Exception(
        QStringLiteral("Not enough memory for a bitmap of %1 x %2 pixels").arg(width).arg(height));
}

} // namespace

// A buffer in shared memory, kept for its output's next copies.
struct TShmBuffer {
    int fd = -1;
    void* data = nullptr;
    std::size_t size = 0;
    wl_shm_pool* pool = nullptr;
    wl_buffer* buffer = nullptr;
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool copiedInto = false; // the compositor has mapped it

    // Each handle is tested because BufferFor may give up halfway, leaving a buffer with, say, a
    // descriptor but no mapping.
    ~TShmBuffer()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pool)
            wl_shm_pool_destroy(pool);
        if (data)
            munmap(data, size);
        if (fd >= 0)
            close(fd);
    }
};

// The Wayland listeners hold a plain pointer to this object, so it must keep its address while its
// proxies live; that is why the state keeps outputs by unique_ptr.
struct TWlrOutput {
    // The registry's number for the output, which is how GlobalRemove finds it again.
    std::uint32_t global = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    QString name;
    // Taken from wl_output's geometry until an xdg output exists, and from that afterwards.
    QPoint logicalPos;
    QSize logicalSize;
    QSize mode; // the current mode, in the output's own orientation
    // The odd values are the quarter turns, flipped or not, which swap the sides: a 1920 x 1080
    // mode with transform 1 is shown as 1080 x 1920.
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    std::int32_t scale = 1;
    // Unplugged while events were read; let go once no copy holds it.
    bool gone = false;
    std::unique_ptr<TShmBuffer> buffer;

    ~TWlrOutput()
    {
        buffer.reset();
        if (xdg)
            zxdg_output_v1_destroy(xdg);
        if (output)
            wl_output_destroy(output);
    }
    // The size the layout shows it at, in its own pixels.
    QSize Pixels() const { return transform % 2 ? mode.transposed() : mode; }
    // Falls back to pixels divided by the whole-number scale where no xdg size has come: 3840 x
    // 2160 at scale 2 lies as 1920 x 1080.
    QRect Logical() const
    {
        if (logicalSize.isValid() && !logicalSize.isEmpty())
            return QRect(logicalPos, logicalSize);
        return QRect(logicalPos, Pixels() / std::max(1, scale));
    }
};

struct TWlrScreenReader::TState {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    std::uint32_t managerVersion = 0;
    zxdg_output_manager_v1* xdgManager = nullptr;
    std::vector<std::unique_ptr<TWlrOutput>> outputs;
    // Keeps a broken connection to one warning in the log, however many grabs fail after it.
    bool reportedDeath = false;

    // The proxies go before the connection they belong to; disconnecting first would leave them
    // pointing at a freed display.
    ~TState()
    {
        outputs.clear();
        if (xdgManager)
            zxdg_output_manager_v1_destroy(xdgManager);
        if (manager)
            zwlr_screencopy_manager_v1_destroy(manager);
        if (shm)
            wl_shm_destroy(shm);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // An error on a Wayland display is final, so once this is true for a connection it stays true.
    bool Broken() const { return !display || wl_display_get_error(display) != 0; }

    // Dispatches the connection's events until done() or the time is up; false on either an
    // error or the time-out.
    bool Pump(const std::function<bool()>& done, int timeoutMs = TimeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Events already queued are handled first, as they may satisfy done() without any
            // reading.
            if (wl_display_dispatch_pending(display) < 0)
                return false;
            if (done())
                return true;
            // Preparing to read fails while events are queued, so the queue is emptied until it
            // succeeds. From then on each way out must either read or cancel, or the prepared read
            // stays pending.
            while (wl_display_prepare_read(display) != 0)
                if (wl_display_dispatch_pending(display) < 0)
                    return false;
            // Asked again because the loop above may have dispatched the awaited event; polling
            // now could wait for something that has already come.
            if (done()) {
                wl_display_cancel_read(display);
                return true;
            }
            // EAGAIN means the socket is full. The rest of the requests stay buffered and are
            // flushed on a later round.
            if (wl_display_flush(display) < 0 && errno != EAGAIN) {
                wl_display_cancel_read(display);
                return false;
            }
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0) {
                wl_display_cancel_read(display);
                return false;
            }
            pollfd pfd{wl_display_get_fd(display), POLLIN, 0};
            const int n = poll(&pfd, 1, int(left));
            if (n <= 0) {
                wl_display_cancel_read(display);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return false;
                continue; // the time is checked above
            }
            // Reading ends the prepared read, on failure too, so nothing is cancelled here. It
            // just queues the events; the top of the loop dispatches them.
            if (wl_display_read_events(display) < 0)
                return false;
        }
    }

    // Reads and dispatches what the compositor has sent, without waiting; outputs that came
    // meanwhile are asked for their description.
    void Catch()
    {
        if (Broken())
            return;
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return;
        wl_display_flush(display);
        // A zero time-out makes this a mere look at whether there is something to read.
        pollfd pfd{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        wl_display_dispatch_pending(display);
        // Here is where unplugged outputs are freed, so a pointer to an output must not be kept
        // across a call to this method.
        std::erase_if(outputs, [](const auto& o) { return o->gone; });
        // Both sizes start out invalid, which marks an output whose events have not come yet.
        // Fetching them takes a round trip, which can wait up to TimeoutMs.
        const bool undescribed = std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) {
            return !o->mode.isValid() || (xdgManager && !o->logicalSize.isValid());
        });
        if (undescribed)
            Roundtrip();
    }

    // The compositor answers a sync after the requests sent before it, so when done turns true the
    // events those caused have been dispatched as well.
    bool Roundtrip()
    {
        bool done = false;
        wl_callback* cb = wl_display_sync(display);
        static const wl_callback_listener listener = {
            [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
        wl_callback_add_listener(cb, &listener, &done);
        const bool ok = Pump([&] { return done; });
        // Destroyed on a time-out too: a late answer would otherwise write to done after this
        // frame is gone.
        wl_callback_destroy(cb);
        return ok;
    }

    // The output at the layout's 0,0, else the first.
    TWlrOutput* Primary() const
    {
        // One position per output in the same order, so the index found is also the index into
        // outputs.
        QList<QPoint> positions;
        for (const auto& o : outputs)
            positions.append(o->Logical().topLeft());
        const int i = PrimaryOutput(positions);
        return i < 0 ? nullptr : outputs[std::size_t(i)].get();
    }

    // The primary's device pixels per layout unit.
    double Scale() const
    {
        // Taken from the two widths rather than wl_output's scale, which is a whole number: 2880
        // pixels shown 1920 wide give 1.5. Without a usable primary it is 1.
        const TWlrOutput* p = Primary();
        if (!p || p->Logical().width() <= 0)
            return 1;
        return double(p->Pixels().width()) / p->Logical().width();
    }

    // Where an output lies in the reader's coordinates.
    QRect Placed(const TWlrOutput& o) const
    {
        const TWlrOutput* p = Primary();
        if (&o == p)
            return QRect(QPoint(0, 0), o.Pixels());
        // Other outputs are stretched by the primary's scale, not their own. Beside a primary of
        // 3840 pixels shown 1920 wide, a 1920 x 1080 output at scale 1 and layout 1920,0 is placed
        // at 3840,0 with size 3840 x 2160; Grab enlarges its picture to match.
        const double k = Scale();
        const QRect l = o.Logical().translated(-p->Logical().topLeft());
        return QRect(QPoint(qRound(l.x() * k), qRound(l.y() * k)),
                     QSize(qRound(l.width() * k), qRound(l.height() * k)));
    }

    void AddOutput(std::uint32_t global, std::uint32_t version);
    void Watch(TWlrOutput& o);
    TShmBuffer* BufferFor(TWlrOutput& o, std::uint32_t format, std::uint32_t width,
                          std::uint32_t height, std::uint32_t stride);
    // One copy of the output into its buffer; yInvert says how its rows lie.
    TShmBuffer* Copy(TWlrOutput& o, bool* yInvert);
    [[noreturn]] void Fail(const QString& what);
};

namespace {

// The handlers stand in the order the protocol numbers wl_output's events, and the library calls
// them by that position.
const wl_output_listener OutputListener = {
    // geometry
    [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
       std::int32_t, const char*, const char*, std::int32_t transform) {
        auto* o = static_cast<TWlrOutput*>(data);
        // Once the xdg output exists its position counts, and geometry, which may be sent again
        // later, must not overwrite it.
        if (!o->xdg)
            o->logicalPos = QPoint(x, y);
        o->transform = transform;
    },
    // mode
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
       std::int32_t) {
        // An output may list several modes; the one in use is kept.
        if (flags & WL_OUTPUT_MODE_CURRENT)
            static_cast<TWlrOutput*>(data)->mode = QSize(width, height);
    },
    // done
    [](void*, wl_output*) {},
    // scale
    [](void* data, wl_output*, std::int32_t factor) {
        static_cast<TWlrOutput*>(data)->scale = std::max(1, factor);
    },
    // name
    [](void* data, wl_output*, const char* name) {
        static_cast<TWlrOutput*>(data)->name = QString::fromUtf8(name);
    },
    // description
    [](void*, wl_output*, const char*) {},
};

// In protocol order: logical position, logical size, done, name, description.
const zxdg_output_v1_listener XdgOutputListener = {
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        static_cast<TWlrOutput*>(data)->logicalPos = QPoint(x, y);
    },
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        static_cast<TWlrOutput*>(data)->logicalSize = QSize(width, height);
    },
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) {
        static_cast<TWlrOutput*>(data)->name = QString::fromUtf8(name);
    },
    [](void*, zxdg_output_v1*, const char*) {},
};

// Called for the globals present at the start and for those that appear later, such as a monitor
// plugged in. Versions are capped at what the listeners here have handlers for.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version)
{
    auto* d = static_cast<TWlrScreenReader::TState*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !d->shm) {
        d->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               !d->manager) {
        // Remembered because Copy waits for a different event from version 3 on.
        d->managerVersion = std::min<std::uint32_t>(version, 3);
        d->manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, d->managerVersion));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               !d->xdgManager) {
        d->xdgManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface,
                             std::min<std::uint32_t>(version, 2)));
        // Outputs announced before this manager could not get their xdg output then, so they get
        // it now.
        for (auto& o : d->outputs)
            d->Watch(*o);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        d->AddOutput(name, version);
    }
}

// Marks and does not erase: this can run inside Pump while Copy holds a reference to the very
// output.
void GlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* d = static_cast<TWlrScreenReader::TState*>(data);
    for (auto& o : d->outputs)
        if (o->global == name)
            o->gone = true;
}

const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// What the events of one copy have told so far. It lives on Copy's stack, and the frame proxy must
// be destroyed before it goes.
struct TFrame {
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool haveShm = false, described = false, ready = false, failed = false;
    std::uint32_t flags = 0;
};

// In protocol order: buffer, flags, ready, failed, damage, dmabuf, buffer done. Damage and dmabuf
// offers are ignored.
const zwlr_screencopy_frame_v1_listener FrameListener = {
    // buffer: the first 32-bit layout offered is taken
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
       std::uint32_t height, std::uint32_t stride) {
        auto* f = static_cast<TFrame*>(data);
        bool swapped = false;
        // Later offers are passed over once one is taken, so the format and sizes kept belong to
        // the same offer.
        if (f->haveShm || !Supported(format, &swapped))
            return;
        f->haveShm = true;
        f->format = format;
        f->width = width;
        f->height = height;
        f->stride = stride;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<TFrame*>(data)->flags = flags;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<TFrame*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<TFrame*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<TFrame*>(data)->described = true; },
};

} // namespace

void TWlrScreenReader::TState::AddOutput(std::uint32_t global, std::uint32_t version)
{
    auto o = std::make_unique<TWlrOutput>();
    o->global = global;
    // Version 4 is the one that brings the name and description events, the last two
    // OutputListener handles.
    o->output = static_cast<wl_output*>(wl_registry_bind(registry, global, &wl_output_interface,
                                                         std::min<std::uint32_t>(version, 4)));
    // The listener is given the object's address, which stays the same when the unique_ptr moves
    // into the vector below.
    wl_output_add_listener(o->output, &OutputListener, o.get());
    Watch(*o);
    outputs.push_back(std::move(o));
}

// Does nothing without the manager or when already done, so it can be called both when an output
// comes and when the manager comes, whichever is first.
void TWlrScreenReader::TState::Watch(TWlrOutput& o)
{
    if (!xdgManager || o.xdg)
        return;
    o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager, o.output);
    zxdg_output_v1_add_listener(o.xdg, &XdgOutputListener, &o);
}

// Throws in every case; the log line is added just for the first failure on a dead connection.
void TWlrScreenReader::TState::Fail(const QString& what)
{
    if (Broken() && !reportedDeath) {
        reportedDeath = true;
        qCWarning(lcWayland) << "the compositor's connection broke:" << what;
    }
    throw Exception(
        QStringLiteral("Cannot read the screen through the compositor's screen copy: %1")
            .arg(what));
}

TShmBuffer* TWlrScreenReader::TState::BufferFor(TWlrOutput& o, std::uint32_t format,
                                                std::uint32_t width, std::uint32_t height,
                                                std::uint32_t stride)
{
    TShmBuffer* b = o.buffer.get();
    // The same layout as last time reuses the memory, sparing a new mapping on both sides. A
    // change of mode or format makes a new buffer.
    if (b && b->format == format && b->width == width && b->height == height && b->stride == stride)
        return b;
    o.buffer.reset();
    // Widened before multiplying, so the product does not wrap at 32 bits. For 1920 x 1080 with a
    // stride of 7680 it is 8294400 bytes.
    const std::size_t size = std::size_t(stride) * height;
    if (width == 0 || height == 0 || stride < width * 4 || width > MaxSide || height > MaxSide ||
        size > std::size_t(MaxBytes))
        Fail(QStringLiteral("the output offers a buffer of %1 x %2 pixels").arg(width).arg(height));
    auto nb = std::make_unique<TShmBuffer>();
    nb->fd = memfd_create("snapholme-screen", MFD_CLOEXEC);
    // A new memfd is empty; it must have its full size before it is mapped and handed to the
    // compositor.
    if (nb->fd < 0 || ftruncate(nb->fd, off_t(size)) != 0)
        Fail(QStringLiteral("no shared memory for %1 bytes").arg(size));
    nb->data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, nb->fd, 0);
    if (nb->data == MAP_FAILED) {
        // MAP_FAILED is not null, so without this the destructor would try to unmap it.
        nb->data = nullptr;
        Fail(QStringLiteral("no shared memory for %1 bytes").arg(size));
    }
    nb->size = size;
    // The compositor receives the descriptor and maps the same memory, so its copy appears in data
    // without passing through the socket.
    nb->pool = wl_shm_create_pool(shm, nb->fd, std::int32_t(size));
    nb->buffer = wl_shm_pool_create_buffer(nb->pool, 0, std::int32_t(width), std::int32_t(height),
                                           std::int32_t(stride), format);
    nb->format = format;
    nb->width = width;
    nb->height = height;
    nb->stride = stride;
    o.buffer = std::move(nb);
    return o.buffer.get();
}

// Two waits, each with its own time limit: first for the frame's layout, then for the pixels. The
// result belongs to the output and holds this picture until the next copy into it.
TShmBuffer* TWlrScreenReader::TState::Copy(TWlrOutput& o, bool* yInvert)
{
    if (Broken())
        Fail(QStringLiteral("the connection is closed"));
    TFrame f;
    // The 0 asks for the frame without the mouse pointer drawn in.
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output(manager, 0, o.output);
    zwlr_screencopy_frame_v1_add_listener(frame, &FrameListener, &f);
    // Destroys the frame when a Fail below throws as well, so no later event can write to f after
    // it has gone.
    struct TDestroy {
        zwlr_screencopy_frame_v1* f;
        ~TDestroy() { zwlr_screencopy_frame_v1_destroy(f); }
    } destroy{frame};
    // Before version 3 the shared-memory buffer event is all there is.
    const bool described =
        Pump([&] { return o.gone || f.failed || (managerVersion >= 3 ? f.described : f.haveShm); });
    // Pump also returns true when the output went away or the copy failed, so its result alone
    // does not mean a description came.
    if (o.gone)
        Fail(QStringLiteral("output %1 went away").arg(o.name));
    if (!described)
        Fail(QStringLiteral("the compositor did not describe the frame within %1 seconds")
                 .arg(TimeoutMs / 1000.0));
    if (f.failed)
        Fail(QStringLiteral("the compositor failed the copy of output %1").arg(o.name));
    // From version 3 on, the list of offers can end without one that Supported accepts.
    if (!f.haveShm)
        Fail(QStringLiteral("the compositor offers output %1 in no 32-bit shared-memory layout")
                 .arg(o.name));
    TShmBuffer* b = BufferFor(o, f.format, f.width, f.height, f.stride);
    zwlr_screencopy_frame_v1_copy(frame, b->buffer);
    if (!Pump([&] { return o.gone || f.ready || f.failed; }))
        Fail(QStringLiteral("the compositor did not copy the frame within %1 seconds")
                 .arg(TimeoutMs / 1000.0));
    if (f.failed)
        Fail(QStringLiteral("the compositor failed the copy of output %1").arg(o.name));
    if (o.gone)
        Fail(QStringLiteral("output %1 went away").arg(o.name));
    // PrepareGrab skips outputs whose buffer has this set. A replaced buffer starts at false
    // again.
    b->copiedInto = true;
    *yInvert = f.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    return b;
}

TWlrScreenReader::TWlrScreenReader(std::unique_ptr<TState> state) : d_(std::move(state)) {}

TWlrScreenReader::~TWlrScreenReader() = default;

std::unique_ptr<TWlrScreenReader> TWlrScreenReader::Open(QString* why)
{
    // Gives the caller the reason if it asked for one; the half-built state is freed as Open
    // returns.
    const auto refuse = [&](const QString& reason) -> std::unique_ptr<TWlrScreenReader> {
        if (why)
            *why = reason;
        return nullptr;
    };
    auto d = std::make_unique<TState>();
    d->display = wl_display_connect(nullptr);
    if (!d->display)
        return refuse(QStringLiteral("no Wayland compositor answers on WAYLAND_DISPLAY"));
    d->registry = wl_display_get_registry(d->display);
    // The state's address is given to the listener; it stays valid when the unique_ptr is later
    // moved into the reader.
    wl_registry_add_listener(d->registry, &RegistryListener, d.get());
    // The globals, then the outputs' first events.
    if (!d->Roundtrip() || !d->Roundtrip())
        return refuse(QStringLiteral("the compositor did not answer"));
    if (!d->manager)
        return refuse(QStringLiteral("the compositor offers no screen copy"));
    if (!d->shm)
        return refuse(QStringLiteral("the compositor offers no shared memory"));
    // An output that has not told its current mode has no size to read, so it counts as none.
    if (d->outputs.empty() || !d->Primary()->mode.isValid())
        return refuse(QStringLiteral("the compositor shows no output"));
    return std::unique_ptr<TWlrScreenReader>(new TWlrScreenReader(std::move(d)));
}

// An invalid size means that no output is left.
QSize TWlrScreenReader::ScreenSize()
{
    // Outputs come and go; their events are read here without waiting.
    d_->Catch();
    const TWlrOutput* p = d_->Primary();
    return p ? p->Pixels() : QSize();
}

QImage TWlrScreenReader::Oriented(const QImage& buffer, bool yInvert, int transform)
{
    // The buffer holds what the output scans out: turned back, then mirrored back.
    QImage img = yInvert ? buffer.mirrored(false, true) : buffer;
    // The low two bits count the quarter turns and the next one is the flip: transform 5 is one
    // quarter turn plus a mirroring. The flip must come after the turn, as the two do not commute.
    if (const int quarter = transform & 3)
        img = img.transformed(QTransform().rotate(90.0 * quarter));
    if (transform & WL_OUTPUT_TRANSFORM_FLIPPED)
        img = img.mirrored(true, false);
    return img;
}

// Makes the first copy ahead of time and throws the picture away, so that the buffer exists and
// the compositor has mapped it when Grab comes. A failure is just logged; Grab raises its own.
void TWlrScreenReader::PrepareGrab(const QRect& r)
{
    try {
        if (d_->Broken())
            return;
        d_->Catch();
        for (auto& o : d_->outputs)
            if (d_->Placed(*o).intersects(r) && !(o->buffer && o->buffer->copiedInto)) {
                bool yInvert = false;
                d_->Copy(*o, &yInvert);
            }
    } catch (const Exception& e) {
        qCWarning(lcWayland) << "could not ready a screen copy:" << e.Message;
    }
}

QImage TWlrScreenReader::Grab(const QRect& r)
{
    times_ = {};
    // Reckoned in 64 bits because the edges of a far-flung rectangle can differ by more than an
    // int holds. The right edge is inclusive: 0 to 1919 is 1920 wide.
    const std::int64_t width = std::int64_t(r.right()) - r.left() + 1;
    const std::int64_t height = std::int64_t(r.bottom()) - r.top() + 1;
    if (width <= 0 || height <= 0)
        return QImage();
    // Checked before anything is allocated, at four bytes a pixel.
    if (width > MaxSide || height > MaxSide || width * height * 4 > MaxBytes)
        throw TooLarge(width, height);
    if (d_->Broken())
        d_->Fail(QStringLiteral("the connection is closed"));
    d_->Catch();
    if (d_->outputs.empty())
        d_->Fail(QStringLiteral("the compositor shows no output"));

    QImage out(int(width), int(height), QImage::Format_RGB32);
    if (out.isNull())
        throw TooLarge(width, height);
    // Corners far off any screen cannot overlap it.
    const bool farAway =
        std::abs(std::int64_t(r.left())) > (1 << 30) || std::abs(std::int64_t(r.top())) > (1 << 30);
    // Such a request is moved to start 4 * MaxSide left of the primary. Being at most MaxSide wide
    // it ends well short of 0, and the sums below stay within int.
    const QRect wanted(farAway ? QPoint(-4 * int(MaxSide), 0) : r.topLeft(), out.size());
    QRect covered;
    struct TPiece {
        TWlrOutput* output;
        QRect placed;
    };
    // Gathered before the first copy, since Copy dispatches events and those may add to outputs.
    // The pointers hold meanwhile, as nothing is erased until the next Catch.
    std::vector<TPiece> pieces;
    for (auto& o : d_->outputs) {
        const QRect placed = d_->Placed(*o);
        if (placed.intersects(wanted)) {
            pieces.push_back({o.get(), placed});
            covered = covered.united(placed.intersected(wanted));
        }
    }
    // The united rectangle is just a bounding box: two outputs of unequal height can span the
    // request and still leave a gap. So the fill is skipped only when a single output covers it
    // all.
    if (covered != QRect(QPoint(0, 0), out.size()).translated(wanted.topLeft()) ||
        pieces.size() > 1)
        out.fill(Qt::black); // off every output stays black

    for (const TPiece& piece : pieces) {
        QElapsedTimer clock;
        clock.start();
        bool yInvert = false;
        const TShmBuffer* b = d_->Copy(*piece.output, &yInvert);
        times_.compositor += Ms(clock);
        clock.restart();
        bool swapped = false;
        Supported(b->format, &swapped);
        const QRect area = piece.placed.intersected(wanted);
        const auto* base = static_cast<const unsigned char*>(b->data);
        // An unturned output at its own size needs no intermediate image. Upside-down rows do not
        // rule this out, as the row index below deals with them.
        const bool plain = piece.output->transform == WL_OUTPUT_TRANSFORM_NORMAL &&
                           piece.placed.size() == QSize(int(b->width), int(b->height));
        if (plain) {
            // Straight out of shared memory, each row once.
            const int x0 = area.left() - piece.placed.left();
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const int row = y - piece.placed.top();
                // In an inverted buffer of 1080 rows, the top row of the screen is row 1079.
                const int from = yInvert ? int(b->height) - 1 - row : row;
                CopyRow(
                    reinterpret_cast<std::uint32_t*>(out.scanLine(y - wanted.top())) +
                        (area.left() - wanted.left()),
                    reinterpret_cast<const std::uint32_t*>(base + std::size_t(from) * b->stride) +
                        x0,
                    area.width(), swapped);
            }
        } else {
            // The whole output is taken, not just the overlap, because turning and scaling work on
            // the complete picture.
            QImage buffer(int(b->width), int(b->height), QImage::Format_RGB32);
            if (buffer.isNull())
                throw TooLarge(b->width, b->height);
            for (int y = 0; y < int(b->height); ++y)
                CopyRow(reinterpret_cast<std::uint32_t*>(buffer.scanLine(y)),
                        reinterpret_cast<const std::uint32_t*>(base + std::size_t(y) * b->stride),
                        int(b->width), swapped);
            QImage shown = Oriented(buffer, yInvert, piece.output->transform);
            // True for an output whose scale differs from the primary's, such as 1920 x 1080
            // pixels placed as 3840 x 2160.
            if (shown.size() != piece.placed.size())
                shown = shown.scaled(piece.placed.size(), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
            QPainter painter(&out);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            // The target is relative to the request and the source to the output, both cut to the
            // same overlap.
            painter.drawImage(area.topLeft() - wanted.topLeft(), shown,
                              area.translated(-piece.placed.topLeft()));
        }
        // The clock was restarted after Copy, so this counts the work on the pixels here and the
        // other figure the wait for the compositor; both add up over the pieces.
        times_.copy += Ms(clock);
    }
    return out;
}

} // namespace snap

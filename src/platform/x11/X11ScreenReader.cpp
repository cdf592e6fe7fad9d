#include "platform/x11/X11ScreenReader.h"

#include "platform/core/Exceptions.h"
#include "platform/x11/X11Connection.h"

#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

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

} // namespace

TX11ScreenReader::TX11ScreenReader(EPath path) : conn_(x11::Connection())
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
    ReleaseSegment();
}

void TX11ScreenReader::ReleaseSegment()
{
    // The connection goes with the application; the server drops the segment itself then.
    if (seg_ && x11::Connection() == conn_)
        xcb_shm_detach(conn_, seg_);
    if (shmAddr_)
        shmdt(shmAddr_);
    seg_ = 0;
    shmAddr_ = nullptr;
    shmId_ = -1;
    shmSize_ = 0;
}

bool TX11ScreenReader::EnsureSegment(std::size_t bytes)
{
    if (shmAddr_ && shmSize_ >= bytes)
        return true;
    ReleaseSegment();
    const std::size_t size = (bytes + (1u << 20) - 1) & ~std::size_t((1u << 20) - 1);
    shmId_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId_ < 0)
        return false;
    void* addr = shmat(shmId_, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(shmId_, IPC_RMID, nullptr);
        shmId_ = -1;
        return false;
    }
    shmAddr_ = static_cast<unsigned char*>(addr);
    shmSize_ = size;
    seg_ = xcb_generate_id(conn_);
    xcb_generic_error_t* error =
        xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg_, shmId_, 0));
    // Marked for removal now that both sides hold it: it goes away with the last detach.
    shmctl(shmId_, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        seg_ = 0; // never attached: nothing to detach
        ReleaseSegment();
        return false;
    }
    return true;
}

bool TX11ScreenReader::ReadShm(const QRect& area, int bitsPerPixel, int pad, QImage& out,
                               const QPoint& at)
{
    const std::size_t stride = ZPixmapStride(area.width(), bitsPerPixel, pad);
    if (!EnsureSegment(stride * static_cast<std::size_t>(area.height()))) {
        shmUsable_ = false; // e.g. a server on another machine
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    auto reply = x11::Reply(xcb_shm_get_image_reply(
        conn_,
        xcb_shm_get_image(
            conn_, x11::Root(), static_cast<std::int16_t>(area.x()),
            static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
        &error));
    if (error || !reply) {
        std::free(error);
        return false;
    }
    PlaceRows(shmAddr_, stride, area.width(), area.height(), out, at);
    return true;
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

QSize TX11ScreenReader::ScreenSize()
{
    return x11::PrimaryGeometry().size();
}

QImage TX11ScreenReader::Grab(const QRect& r)
{
    if (x11::IsWaylandSession())
        throw Exception(
            QStringLiteral("Screen capture needs an X11 session; this is a Wayland session"));
    if (!conn_ || x11::Connection() != conn_ || xcb_connection_has_error(conn_))
        throw Exception(QStringLiteral("Screen capture needs an X11 session"));

    // Computed in 64 bits: a QRect's own width() can overflow for extreme corners.
    const std::int64_t width = std::int64_t(r.right()) - r.left() + 1;
    const std::int64_t height = std::int64_t(r.bottom()) - r.top() + 1;
    if (width <= 0 || height <= 0)
        return QImage();
    const auto tooLarge = [&] {
        return Exception(QStringLiteral("Not enough memory for a bitmap of %1 x %2 pixels")
                             .arg(width)
                             .arg(height));
    };
    if (width > MaxSide || height > MaxSide || width * height * 4 > MaxBytes)
        throw tooLarge();

    const TPixelLayout layout = ScreenLayout(conn_);
    if (layout.format == QImage::Format_Invalid)
        throw Exception(QStringLiteral("Cannot read a screen of depth %1").arg(layout.depth));

    QImage out(static_cast<int>(width), static_cast<int>(height), layout.format);
    if (out.isNull())
        throw tooLarge();
    if (layout.format == QImage::Format_Indexed8)
        out.setColorTable(ColourTable(conn_));

    xcb_screen_t* screen = x11::DefaultScreen();
    const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // Corners far beyond any screen cannot overlap it; keep the sums below in range.
    const bool farAway =
        std::abs(std::int64_t(r.left())) > (1 << 30) || std::abs(std::int64_t(r.top())) > (1 << 30);
    const QRect wanted(farAway ? QPoint(-2 * int(MaxSide), 0)
                               : r.topLeft() + x11::PrimaryGeometry().topLeft(),
                       out.size());
    const QRect area = wanted.intersected(rootRect);
    if (area != wanted)
        out.fill(0); // off screen stays black
    lastShm_ = false;
    if (area.isEmpty())
        return out;
    const QPoint at = area.topLeft() - wanted.topLeft();
    if (shmUsable_ && ReadShm(area, layout.bitsPerPixel, layout.scanlinePad, out, at)) {
        lastShm_ = true;
        return out;
    }
    ReadCore(area, out, at);
    return out;
}

} // namespace snap

/*
 * Matches the default screen's pixels to a QImage format and copies rows of them into an image.
 * ScreenLayout leaves the format Invalid when nothing matches, and its callers test that before
 * they read. PlaceRows converts nothing, so the image must already have the format ScreenLayout
 * chose.
 */
#include "platform/x11/X11PixelLayout.h"

#include "platform/x11/X11Connection.h"

#include <QSysInfo>
#include <cstring>

namespace snap::x11 {

TPixelLayout ScreenLayout(xcb_connection_t* c)
{
    TPixelLayout layout;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_t* screen = x11::DefaultScreen();
    if (!screen)
        return layout;
    layout.depth = screen->root_depth;
    // Depth alone does not give the pixel size: depth 24 may be stored in 24 or 32 bits. With no
    // entry for the depth, bitsPerPixel stays 0 and the switch below leaves the format Invalid.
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

void PlaceRows(const unsigned char* src, std::size_t srcStride, int width, int height, QImage& out,
               const QPoint& at)
{
    const std::size_t bytesPerPixel = static_cast<std::size_t>(out.depth() / 8);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    const std::size_t dstStride = static_cast<std::size_t>(out.bytesPerLine());
    // For example, at (10, 2) in an RGB32 image 100 pixels wide: 2 * 400 + 10 * 4 = 840 bytes in.
    unsigned char* dst = out.bits() + static_cast<std::size_t>(at.y()) * dstStride +
                         static_cast<std::size_t>(at.x()) * bytesPerPixel;
    if (at.x() == 0 && width == out.width() && srcStride == dstStride) {
        std::memcpy(dst, src, srcStride * static_cast<std::size_t>(height));
        return;
    }
    // Only rowBytes go over per row, so source padding never overwrites the pixels beside the
    // target.
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * dstStride,
                    src + static_cast<std::size_t>(y) * srcStride, rowBytes);
}

} // namespace snap::x11

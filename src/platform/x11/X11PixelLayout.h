#pragma once

// How the X server lays out the screen's pixels, and copying its rows into an image.

#include <QImage>
#include <QPoint>
#include <cstddef>
#include <xcb/xcb.h>

namespace snap::x11 {

struct TPixelLayout {
    QImage::Format format = QImage::Format_Invalid;
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    int depth = 0;
};

// The default screen's layout; format Invalid where its pixels are not offered (byte-swapped
// rows, depths without a matching image format).
TPixelLayout ScreenLayout(xcb_connection_t* c);

// Copies rows of a Z-pixmap into out at `at`: one block when the layouts agree.
void PlaceRows(const unsigned char* src, std::size_t srcStride, int width, int height, QImage& out,
               const QPoint& at);

} // namespace snap::x11

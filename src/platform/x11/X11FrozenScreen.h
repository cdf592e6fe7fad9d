#pragma once

// The frozen screen of the overlays, held by the X server.

#include "platform/services/PlatformServices.h"
#include "platform/x11/X11PixelLayout.h"

#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>
#include <xcb/xcb.h>

namespace snap {

// The last overlay's pixmap, kept a while for the next: the server has its pages already, so
// the copy of the screen into it costs a plain copy instead of fresh memory being zeroed.
struct TX11PixmapSlot {
    explicit TX11PixmapSlot(xcb_connection_t* c) : conn(c) {}
    ~TX11PixmapSlot() { Free(); }
    void Free();
    xcb_connection_t* conn;
    xcb_pixmap_t pixmap = 0;
    QSize size;
    int depth = 0;
    std::uint64_t generation = 0; // counts the pixmaps put back: a let-go leaves a newer one
};

// An area of the root (black where it reaches off the root) copied by the server into a pixmap of
// its own (the slot's, when it fits), for an overlay to show as its window's background. The pixmap
// goes back to the slot when this goes, and the slot lets it go after letGoMs unused.
std::unique_ptr<IFrozenScreen> MakeX11FrozenScreen(xcb_connection_t* conn, const QRect& area,
                                                   const x11::TPixelLayout& layout,
                                                   std::shared_ptr<TX11PixmapSlot> slot,
                                                   int letGoMs);

} // namespace snap

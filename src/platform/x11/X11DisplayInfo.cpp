/*
 * Looks up the memory size of a root pixel in the pixmap formats received at connection setup, so
 * it needs no further round trip.
 */
#include "platform/x11/X11DisplayInfo.h"

#include "platform/x11/X11Connection.h"

namespace snap {

int TX11DisplayInfo::BitsPerPixel()
{
    xcb_connection_t* c = x11::Connection();
    xcb_screen_t* screen = x11::DefaultScreen();
    if (!c || !screen)
        return 32; // no X: say nothing about palettes
    for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); it.rem;
         xcb_format_next(&it))
        if (it.data->depth == screen->root_depth)
            return it.data->bits_per_pixel;
    return screen->root_depth;
}

} // namespace snap

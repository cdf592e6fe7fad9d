#pragma once

// What the user sees, asked of the X server: a plain window of one colour that covers the screen
// (a known picture to freeze, then changed beneath the overlay), and whether a few points of the
// screen show a colour. Each call waits for the server, so what it answers is on the screen.

#include "platform/x11/X11Connection.h"

#include <QRgb>
#include <QSize>
#include <cstdlib>
#include <xcb/xcb.h>

namespace snap::bench {

class TSolidWindow {
public:
    TSolidWindow()
    {
        conn_ = x11::Connection();
        xcb_screen_t* screen = x11::DefaultScreen();
        if (!conn_ || !screen)
            return;
        size_ = QSize(screen->width_in_pixels, screen->height_in_pixels);
        window_ = xcb_generate_id(conn_);
        const std::uint32_t values[] = {0, 1};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                          std::uint16_t(size_.width()), std::uint16_t(size_.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    }
    ~TSolidWindow()
    {
        if (window_) {
            xcb_destroy_window(conn_, window_);
            xcb_flush(conn_);
        }
    }
    TSolidWindow(const TSolidWindow&) = delete;
    TSolidWindow& operator=(const TSolidWindow&) = delete;

    // Shows the window on top in colour c and waits until the server has drawn it.
    void Show(QRgb c)
    {
        const std::uint32_t stack[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_STACK_MODE, stack);
        xcb_map_window(conn_, window_);
        Fill(c);
    }
    // Repaints the whole window in colour c, wherever it is in the stack, and waits for it.
    void Fill(QRgb c)
    {
        const std::uint32_t pixel = c & 0xffffffu;
        xcb_change_window_attributes(conn_, window_, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(conn_, 0, window_, 0, 0, 0, 0);
        Sync();
    }
    void Hide()
    {
        xcb_unmap_window(conn_, window_);
        Sync();
    }
    void Sync()
    {
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    QSize Size() const { return size_; }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t window_ = 0;
    QSize size_;
};

// Whether nine points spread over the screen (corners, edges' middles, centre) all show c.
inline bool ScreenShows(QRgb c)
{
    xcb_connection_t* conn = x11::Connection();
    xcb_screen_t* screen = x11::DefaultScreen();
    if (!conn || !screen)
        return false;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    xcb_get_image_cookie_t cookies[9];
    int n = 0;
    for (int fy : {0, 1, 2})
        for (int fx : {0, 1, 2})
            cookies[n++] = xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                         std::int16_t(fx * (w - 1) / 2),
                                         std::int16_t(fy * (h - 1) / 2), 1, 1, ~0u);
    bool all = true;
    for (const auto& cookie : cookies) {
        auto reply = x11::Reply(xcb_get_image_reply(conn, cookie, nullptr));
        if (!reply || xcb_get_image_data_length(reply.get()) < 3) {
            all = false;
            continue;
        }
        const std::uint8_t* p = xcb_get_image_data(reply.get());
        // Z-pixmap at depth 24 on a little-endian server: blue, green, red.
        if (qRgb(p[2], p[1], p[0]) != (c | 0xff000000u))
            all = false;
    }
    return all;
}

} // namespace snap::bench

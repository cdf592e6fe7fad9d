/*
 * Captures an area of the X screen into a server-side pixmap, shows it as a window's background,
 * inverts checkered bands in it and reads pixels back as images. The capture happens in the
 * constructor, so the object must be made before the overlay is mapped over the area. Drawing goes
 * to the pixmap first and is then repainted in the window from it, so a read also returns the
 * inversions made so far. On destruction the pixmap can go into a shared slot, where the next
 * screen of equal size and depth takes it over until a timer frees it.
 */
#include "platform/x11/X11FrozenScreen.h"

#include "platform/x11/X11Connection.h"
#include "toolkit/core/Log.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

namespace snap {

// With another connection, or none, the id means nothing to the server, so it is only forgotten.
void TX11PixmapSlot::Free()
{
    if (pixmap && x11::Connection() == conn) {
        xcb_free_pixmap(conn, pixmap);
        xcb_flush(conn);
    }
    pixmap = 0;
}

namespace {

// The frozen screen in a pixmap of the server's: the copy, the background of the overlay and
// the band's inversions all happen in the server, so no frame crosses the connection.
class TX11FrozenScreen : public IFrozenScreen {
public:
    using TSlot = TX11PixmapSlot;
    // Needs a default screen, which is not checked for null here. The slot may be null: the pixmap
    // is then created and freed with this object.
    TX11FrozenScreen(xcb_connection_t* conn, const QRect& area, const x11::TPixelLayout& layout,
                     std::shared_ptr<TSlot> slot, int letGoMs)
        : conn_(conn), area_(area), layout_(layout), slot_(std::move(slot)), letGoMs_(letGoMs)
    {
        xcb_screen_t* screen = x11::DefaultScreen();
        const xcb_window_t root = screen->root;
        // Taking the pixmap leaves 0 in the slot, so a second screen sharing it makes its own, and
        // a release timer still pending finds nothing to free.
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
        // X reads the values in the order of the mask's bits, not of the mask expression. Graphics
        // exposures are off so that the copy sends no exposure events back.
        const std::uint32_t copyValues[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
        xcb_create_gc(conn_, copyGc_, pixmap_, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES,
                      copyValues);
        // Off the root the copy writes nothing: black there, as a grab has it.
        const QRect onRoot =
            area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
        // For example, an area 2000 wide at x 0 on a root 1920 wide leaves 80 columns the copy
        // doesn't write; a reused pixmap would show its previous picture there.
        if (onRoot != area) {
            const xcb_rectangle_t all{0, 0, std::uint16_t(area.width()),
                                      std::uint16_t(area.height())};
            const std::uint32_t black[] = {0};
            xcb_change_gc(conn_, copyGc_, XCB_GC_FOREGROUND, black);
            xcb_poly_fill_rectangle(conn_, pixmap_, copyGc_, 1, &all);
        }
        xcb_copy_area(conn_, root, pixmap_, copyGc_, std::int16_t(area.x()), std::int16_t(area.y()),
                      0, 0, std::uint16_t(area.width()), std::uint16_t(area.height()));
        // The band: every other pixel exclusive-ored with all ones, through a 2x2 stipple.
        stipple_ = xcb_generate_id(conn_);
        xcb_create_pixmap(conn_, 1, stipple_, root, 2, 2);
        const xcb_gcontext_t bits = xcb_generate_id(conn_);
        const std::uint32_t zero[] = {0};
        xcb_create_gc(conn_, bits, stipple_, XCB_GC_FOREGROUND, zero);
        const xcb_rectangle_t all{0, 0, 2, 2};
        // A new pixmap's contents are undefined, so both rows are zeroed before the diagonal is
        // set.
        xcb_poly_fill_rectangle(conn_, stipple_, bits, 1, &all);
        const std::uint32_t one[] = {1};
        xcb_change_gc(conn_, bits, XCB_GC_FOREGROUND, one);
        const xcb_point_t diagonal[] = {{0, 0}, {1, 1}};
        xcb_poly_point(conn_, XCB_COORD_MODE_ORIGIN, stipple_, bits, 2, diagonal);
        xcb_free_gc(conn_, bits);
        invertGc_ = xcb_generate_id(conn_);
        // Exclusive-or undoes itself: 0x123456 becomes 0xedcba9 and, inverted again, 0x123456. The
        // stipple origin stays at the pixmap's corner, so pixels with x + y even are hit whichever
        // rectangle is drawn, and a second call with the same one restores them.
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
        // The window must let go of the pixmap, which may soon hold another capture.
        if (window_) {
            const std::uint32_t none[] = {XCB_BACK_PIXMAP_NONE};
            xcb_change_window_attributes(conn_, window_, XCB_CW_BACK_PIXMAP, none);
        }
        xcb_free_gc(conn_, invertGc_);
        xcb_free_gc(conn_, copyGc_);
        xcb_free_pixmap(conn_, stipple_);
        // An occupied slot keeps what it has, and this pixmap is freed instead.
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
        // X refuses a background pixmap whose depth differs from the window's.
        if (!geometry || geometry->depth != layout_.depth) {
            qCWarning(lcX11) << "the overlay window cannot show the frozen screen as its background"
                             << (geometry ? int(geometry->depth) : -1) << layout_.depth;
            return false;
        }
        const std::uint32_t background[] = {pixmap_};
        xcb_change_window_attributes(conn_, w, XCB_CW_BACK_PIXMAP, background);
        // Zero width and height mean the whole window; it is repainted from the new background
        // without an expose event.
        xcb_clear_area(conn_, 0, w, 0, 0, 0, 0);
        xcb_flush(conn_);
        window_ = w;
        return true;
    }

    // Rectangles are relative to the area's top-left. Where two in one call overlap, the pixels
    // are inverted twice and so stay unchanged.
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

    QImage Read() override { return ReadArea(QRect(QPoint(0, 0), area_.size())); }

    QImage ReadArea(const QRect& wanted) override
    {
        // The server rejects a read beyond the pixmap, so the request is clipped and the image
        // starts at the clipped corner: 20 wide at x -5 gives 15 columns from x 0.
        const QRect r = wanted.intersected(QRect(QPoint(0, 0), area_.size()));
        if (r.isEmpty())
            return QImage();
        QImage out(r.size(), layout_.format);
        auto reply = x11::Reply(xcb_get_image_reply(
            conn_,
            xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, std::int16_t(r.x()),
                          std::int16_t(r.y()), std::uint16_t(r.width()), std::uint16_t(r.height()),
                          ~0u),
            nullptr));
        if (!reply || out.isNull())
            return QImage();
        const std::size_t length = std::size_t(xcb_get_image_data_length(reply.get()));
        // The reply gives no row length, and rows may be padded: 80 bytes for 10 rows of three
        // 16-bit pixels make a stride of 8, not 6. A stride too short for the row is refused
        // before the rows are copied.
        const std::size_t stride = length / std::size_t(r.height());
        if (stride < std::size_t(r.width()) * std::size_t(out.depth() / 8))
            return QImage();
        x11::PlaceRows(xcb_get_image_data(reply.get()), stride, r.width(), r.height(), out,
                       QPoint());
        return out;
    }

private:
    xcb_connection_t* conn_;
    QRect area_;
    x11::TPixelLayout layout_;
    xcb_pixmap_t pixmap_ = 0;
    xcb_pixmap_t stipple_ = 0;
    xcb_gcontext_t copyGc_ = 0;
    xcb_gcontext_t invertGc_ = 0;
    xcb_window_t window_ = 0;
    std::shared_ptr<TSlot> slot_;
    int letGoMs_;

    // The timer holds the slot weakly, so it doesn't prolong its life. The generation tells a
    // later return apart: a timer started at 1 does nothing once the slot is at 2, and the newer
    // pixmap gets its full delay.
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

std::unique_ptr<IFrozenScreen> MakeX11FrozenScreen(xcb_connection_t* conn, const QRect& area,
                                                   const x11::TPixelLayout& layout,
                                                   std::shared_ptr<TX11PixmapSlot> slot,
                                                   int letGoMs)
{
    return std::make_unique<TX11FrozenScreen>(conn, area, layout, std::move(slot), letGoMs);
}

} // namespace snap

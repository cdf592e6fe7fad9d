#pragma once

// The overlays' magnifier on a real X server, over a screen whose every pixel's colour says
// where it is (the root window's background): the loupe's centre cell on the screen is the
// frozen pixel under the pointer and its description says where and which colour; captures
// made with it up never hold it. Included by one test program per user-interface scale.

#include "X11TestSupport.h"

#include "capture/Loupe.h"
#include "capture/capture2.h"
#include "capture/capture4.h"
#include "platform/x11/X11ScreenReader.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QAccessible>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace loupetest {

// Red and green the low bits of x and y, blue their high bits.
inline QRgb At(int x, int y)
{
    return qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8));
}

// The root window's background as the position pattern, for as long as this lives.
class TRootPattern {
public:
    explicit TRootPattern(QSize size) : image_(size, QImage::Format_RGB32)
    {
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image_.setPixel(x, y, At(x, y));
        conn_ = x11test::QtConnection();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        root_ = screen->root;
        const xcb_pixmap_t pixmap = xcb_generate_id(conn_);
        xcb_create_pixmap(conn_, screen->root_depth, pixmap, root_, std::uint16_t(size.width()),
                          std::uint16_t(size.height()));
        const xcb_gcontext_t gc = xcb_generate_id(conn_);
        xcb_create_gc(conn_, gc, pixmap, 0, nullptr);
        // In bands well under the smallest request limit.
        const int rows = std::max(1, 60000 / (size.width() * 4));
        for (int y = 0; y < size.height(); y += rows) {
            const int h = std::min(rows, size.height() - y);
            xcb_put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(size.width()),
                          std::uint16_t(h), 0, std::int16_t(y), 0, screen->root_depth,
                          std::uint32_t(size.width() * 4 * h), image_.constScanLine(y));
        }
        const std::uint32_t background[] = {pixmap};
        xcb_change_window_attributes(conn_, root_, XCB_CW_BACK_PIXMAP, background);
        xcb_clear_area(conn_, 0, root_, 0, 0, 0, 0);
        xcb_free_gc(conn_, gc);
        xcb_free_pixmap(conn_, pixmap);
        x11test::QtSync();
    }
    ~TRootPattern()
    {
        const std::uint32_t none[] = {XCB_BACK_PIXMAP_NONE};
        xcb_change_window_attributes(conn_, root_, XCB_CW_BACK_PIXMAP, none);
        xcb_clear_area(conn_, 0, root_, 0, 0, 0, 0);
        x11test::QtSync();
    }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

inline QString Description(QWidget* w)
{
    QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return a ? a->text(QAccessible::Description) : QString();
}

inline void Pointer(const QStringList& steps)
{
    x11test::Run(QStringLiteral("xdotool"), steps);
}

inline QStringList MoveTo(QPoint p)
{
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// Forty points: every corner and edge, next to them, and inside.
inline QList<QPoint> FortyPoints(QSize s)
{
    const int w = s.width(), h = s.height();
    QList<QPoint> points = {{0, 0},     {w - 1, 0},     {0, h - 1},     {w - 1, h - 1},
                            {w / 2, 0}, {0, h / 2},     {w - 1, h / 2}, {w / 2, h - 1},
                            {1, 1},     {7, 7},         {8, 3},         {w - 8, h - 8},
                            {w - 7, 5}, {3, h - 7},     {w - 2, h - 2}, {6, h / 3},
                            {w / 3, 6}, {w - 3, h / 4}, {w / 5, h - 4}};
    // Inside, on a spread of odd and even columns and rows.
    for (int i = 0; points.size() < 40; ++i)
        points.append({(37 + i * 257) % w, (11 + i * 191) % h});
    return points;
}

inline void CentreCellAndReadout(qreal scale)
{
    if (!x11test::HaveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "xdotool is not installed";
    snap::TX11ScreenReader reader;
    snap::TScreen screen;
    screen.SetSizeSource([&] { return reader.ScreenSize(); });
    const QSize size = reader.ScreenSize();
    TRootPattern pattern(size);
    snap::TForm2 form(reader);
    form.UseLoupe(true);
    ASSERT_DOUBLE_EQ(form.devicePixelRatioF(), scale);
    int checked = 0;
    QTimer::singleShot(0, &form, [&] {
        ASSERT_TRUE(x11test::WaitUntil(
            [&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
        for (const QPoint& p : FortyPoints(size)) {
            Pointer(MoveTo(p));
            auto* loupe = form.findChild<snap::TLoupe*>();
            ASSERT_NE(loupe, nullptr);
            const QString expected =
                snap::LoupePositionText(p) + u'\n' + snap::LoupeColourText(At(p.x(), p.y()));
            EXPECT_TRUE(x11test::WaitUntil([&] { return Description(loupe) == expected; }))
                << Description(loupe).toStdString() << " for " << p.x() << "," << p.y();
            const QRect place = loupe->Place();
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(place)) << p.x() << "," << p.y();
            EXPECT_FALSE(place.contains(p)) << p.x() << "," << p.y();
            // What the screen shows: the pointer's frozen pixel in the centre cell.
            const QPoint centre = place.topLeft() + snap::LoupeCentreCell();
            EXPECT_TRUE(x11test::WaitUntil([&] {
                return reader.Grab(QRect(centre, QSize(1, 1))).pixel(0, 0) ==
                       (At(p.x(), p.y()) | 0xff000000u);
            })) << p.x()
                << "," << p.y();
            // A cell past the screen's left or top edge: the neutral grey.
            if (p.x() < snap::kLoupeCells / 2 || p.y() < snap::kLoupeCells / 2) {
                const QPoint corner = place.topLeft() + QPoint(1 + 2, 1 + 2);
                EXPECT_EQ(reader.Grab(QRect(corner, QSize(1, 1))).pixel(0, 0), snap::kLoupeOutside)
                    << p.x() << "," << p.y();
            }
            ++checked;
        }
        form.done(snap::mrOk);
    });
    QTimer::singleShot(120000, &form, [&] { form.done(-1); });
    EXPECT_EQ(form.ShowModal(), snap::mrOk);
    EXPECT_EQ(checked, 40);
}

// Half area captures with the loupe flipped over the band, half icon captures beside the square.
inline void CapturesNeverHoldTheLoupe()
{
    if (!x11test::HaveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "xdotool is not installed";
    snap::TX11ScreenReader reader;
    snap::TScreen screen;
    screen.SetSizeSource([&] { return reader.ScreenSize(); });
    const QSize size = reader.ScreenSize();
    TRootPattern pattern(size);
    int equal = 0;
    for (int i = 0; i < 30; ++i) {
        const bool area = i % 2 == 0;
        std::unique_ptr<snap::TOverlayForm> form;
        const snap::TRect* selection = nullptr;
        if (area) {
            auto f = std::make_unique<snap::TForm2>(reader);
            selection = &f->SelectionRect;
            form = std::move(f);
        } else {
            auto f = std::make_unique<snap::TForm4>(reader);
            selection = &f->SelectionRect;
            form = std::move(f);
        }
        form->UseLoupe(true);
        // Dragged to near the bottom right, so the loupe flips back over the band.
        const QPoint from(size.width() / 2 - 40 * (i % 5), size.height() / 2 - 30 * (i % 4));
        const QPoint to = area ? QPoint(size.width() - 5 - i, size.height() - 7 - 2 * i)
                               : QPoint(100 + 23 * i, 80 + 19 * i);
        QRect loupeAt;
        QTimer::singleShot(0, form.get(), [&] {
            ASSERT_TRUE(x11test::WaitUntil(
                [&] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
            Pointer(MoveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
                    MoveTo(to));
            auto* loupe = form->findChild<snap::TLoupe*>();
            ASSERT_NE(loupe, nullptr);
            EXPECT_TRUE(x11test::WaitUntil([&] {
                return Description(loupe).startsWith(snap::LoupePositionText(to) + u'\n');
            }));
            // On the screen before the button goes up.
            const QPoint centre = loupe->Place().topLeft() + snap::LoupeCentreCell();
            EXPECT_TRUE(x11test::WaitUntil([&] {
                return reader.Grab(QRect(centre, QSize(1, 1))).pixel(0, 0) ==
                       (At(to.x(), to.y()) | 0xff000000u);
            })) << i
                << ": " << std::hex << reader.Grab(QRect(centre, QSize(1, 1))).pixel(0, 0)
                << " for " << std::dec << to.x() << "," << to.y() << " "
                << Description(loupe).toStdString();
            loupeAt = loupe->Place();
            Pointer({QStringLiteral("mouseup"), QStringLiteral("1")});
        });
        QTimer::singleShot(20000, form.get(), [&] { form->done(-1); });
        ASSERT_EQ(form->ShowModal(), snap::mrOk) << i;
        const snap::TRect s = *selection;
        const QRect r(QPoint(s.Left, s.Top), QPoint(s.Right - 1, s.Bottom - 1));
        if (area) {
            EXPECT_TRUE(loupeAt.intersects(r)) << i;
        }
        // As a capture reads the screen once its overlay has gone.
        x11test::QtSync();
        const QImage got = reader.Grab(r).convertToFormat(QImage::Format_RGB32);
        QImage want(r.size(), QImage::Format_RGB32);
        want.fill(Qt::black);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                if (QRect(QPoint(0, 0), size).contains(r.x() + x, r.y() + y))
                    want.setPixel(x, y, At(r.x() + x, r.y() + y));
        EXPECT_EQ(got, want) << i << (area ? " area" : " icon");
        equal += got == want;
        form.reset();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(equal, 30);
}

} // namespace loupetest

#pragma once

// An image window in the real main window on a scaled screen, read back from the X server: the
// picture stands one picture pixel to a device pixel, whole and scrolled to its far corner, and
// the rulers' numbered marks stand on the picture columns and rows they name. Included by one
// test program per scale (the scale is set before the test program's QApplication exists).

#include "X11TestSupport.h"

#include "formats/graphics/Bitmap.h"
#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/X11Services.h"
#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace x11test {

// Every pixel a colour of its own, near enough: a shift or a scaling by any amount shows.
inline QImage NoisePicture(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    std::mt19937 random(4711);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return img;
}

// Pixels of the overlap of `shown` with `picture` placed at `at` that differ (ImageMagick's
// AE); -1 when they do not overlap.
inline qint64 Mismatch(const QImage& shown, const QImage& picture, QPoint at, QRect* overlap)
{
    const QRect both = QRect(QPoint(), shown.size()) & QRect(at, picture.size());
    if (overlap)
        *overlap = both;
    if (both.isEmpty())
        return -1;
    qint64 differ = 0;
    for (int y = both.top(); y <= both.bottom(); ++y)
        for (int x = both.left(); x <= both.right(); ++x)
            differ += (shown.pixel(x, y) & 0xffffffu) !=
                      (picture.pixel(x - at.x(), y - at.y()) & 0xffffffu);
    return differ;
}

inline bool Matches(const QImage& shown, const QImage& picture, QPoint at, QRect* overlap)
{
    const QRect both = QRect(QPoint(), shown.size()) & QRect(at, picture.size());
    *overlap = both;
    if (both.isEmpty())
        return false;
    for (int y = both.top(); y <= both.bottom(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y - at.y()));
        for (int x = both.left(); x <= both.right(); ++x)
            if ((s[x] & 0xffffffu) != (p[x - at.x()] & 0xffffffu))
                return false;
    }
    return true;
}

inline bool Dark(QRgb c)
{
    return qGray(c) < 80;
}

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<snap::TApplication>();
        screen = std::make_unique<snap::TScreen>();
        app->Title = QStringLiteral("Snapholme");
        app->SetExeName(folder.path() + QStringLiteral("/snapholme32"));
        snap::TMessageSeam::Install();
        form = std::make_unique<snap::TMainForm>(snap::MakeX11Services());
        form->show();
        ASSERT_TRUE(WaitUntil([&] {
            return IsManaged(form.get()) && form->windowHandle() &&
                   form->windowHandle()->isExposed();
        }));
        dpr = form->devicePixelRatioF();
    }
    void TearDown() override
    {
        form.reset();
        snap::TMessageSeam::Remove();
        screen.reset();
        app.reset();
    }

    // A new image window holding the picture.
    snap::TMDIChild* Show(const QImage& picture)
    {
        form->Item(snap::TMainItem::FileNewItem)->trigger();
        snap::TMDIChild* child = form->ActiveMDIChild();
        if (!child)
            return nullptr;
        child->Image1->Picture().Take(std::make_unique<snap::TBitmap>(picture));
        child->SetSizeHint();
        return child;
    }

    // Where the main window's own (client) window stands on the screen, in device pixels.
    QPoint ClientOrigin() const
    {
        TOtherClient other;
        auto* r = xcb_translate_coordinates_reply(
            other.Connection(),
            xcb_translate_coordinates(other.Connection(), static_cast<xcb_window_t>(form->winId()),
                                      other.Root(), 0, 0),
            nullptr);
        const QPoint p = r ? QPoint(r->dst_x, r->dst_y) : QPoint();
        std::free(r);
        return p;
    }

    // A widget's rectangle on the screen in device pixels (edges rounded to the nearest).
    QRect OnScreen(const QWidget* w) const
    {
        const QPoint o = ClientOrigin();
        const QPoint tl = w->mapTo(form.get(), QPoint());
        auto dev = [&](int logical, int origin) {
            return origin + int(std::lround(logical * dpr));
        };
        const int left = dev(tl.x(), o.x());
        const int top = dev(tl.y(), o.y());
        return QRect(left, top, dev(tl.x() + w->width(), o.x()) - left,
                     dev(tl.y() + w->height(), o.y()) - top);
    }

    QImage ScreenPixels(const QRect& r) { return reader.Grab(r); }

    // Finds the picture within `near` device pixels of `guess` (relative to the shown part),
    // where the overlap matches exactly.
    bool Locate(const QImage& shown, const QImage& picture, QPoint guess, QPoint* at,
                QRect* overlap, int near = 2)
    {
        for (int dy = -near; dy <= near; ++dy)
            for (int dx = -near; dx <= near; ++dx) {
                const QPoint p = guess + QPoint(dx, dy);
                if (Matches(shown, picture, p, overlap)) {
                    *at = p;
                    return true;
                }
            }
        return false;
    }

    // The device columns (horizontal) or rows of a ruler strip where a numbered mark runs: ink
    // over most of the strip's thickness.
    QList<int> NumberedMarks(const QImage& strip, bool horizontal) const
    {
        QList<int> marks;
        const int along = horizontal ? strip.width() : strip.height();
        const int across = horizontal ? strip.height() : strip.width();
        for (int a = 0; a < along; ++a) {
            int ink = 0;
            for (int c = 0; c < across; ++c)
                ink += Dark(horizontal ? strip.pixel(a, c) : strip.pixel(c, a));
            if (ink >= across * 8 / 10)
                marks.append(a);
        }
        return marks;
    }

    // The whole check at this scale.
    void ExpectOneToOneWithRulersOnIt()
    {
        ASSERT_GT(dpr, 1.0) << "the screen is not scaled";
        const QImage picture = NoisePicture(400, 300);
        snap::TMDIChild* child = Show(picture);
        ASSERT_NE(child, nullptr);
        child->FitToPicture();

        // The client area takes the picture in the window's own pixels, plus the rulers.
        const int left = child->Panel2->width();
        const int top = child->Panel1->height();
        const QSize extent(int(std::ceil(400 / dpr)), int(std::ceil(300 / dpr)));
        EXPECT_EQ(child->ClientSize(), extent + QSize(left, top));
        EXPECT_EQ(child->HorzRange(), extent.width() + left);
        EXPECT_EQ(child->VertRange(), extent.height() + top);
        EXPECT_EQ(child->Image1->toolTip(), "Height: 300 pixels  Width: 400 pixels");

        // The whole picture on the screen, pixel for pixel (AE 0).
        QRect view;
        QImage shown;
        QPoint at;
        QRect overlap;
        const bool found = WaitUntil([&] {
            view = OnScreen(child->Image1);
            shown = ScreenPixels(view);
            return Locate(shown, picture, QPoint(), &at, &overlap);
        });
        ASSERT_TRUE(found) << "the picture is not shown one to one near the top-left of its "
                              "control (device "
                           << view.x() << "," << view.y() << " " << view.width() << "x"
                           << view.height() << "); AE at the corner: "
                           << Mismatch(shown, picture, QPoint(), nullptr);
        EXPECT_EQ(overlap.size(), picture.size()) << "only part of the picture is shown";

        // What leaves the program is the picture's own pixels, whatever the screen's scale.
        form->Item(snap::TMainItem::CopyItem)->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                  picture);

        // The rulers' numbered marks on picture columns and rows 0, 50 and 100.
        const QRect hStrip = OnScreen(child->HRuler1);
        const QRect vStrip = OnScreen(child->VRuler1);
        const QList<int> columns = NumberedMarks(ScreenPixels(hStrip), true);
        const QList<int> rows = NumberedMarks(ScreenPixels(vStrip), false);
        for (int n : {0, 50, 100}) {
            const int x = view.x() + at.x() + n - hStrip.x();
            const int y = view.y() + at.y() + n - vStrip.y();
            EXPECT_TRUE(columns.contains(x)) << "no numbered mark on picture column " << n;
            EXPECT_FALSE(columns.contains(x - 1) || columns.contains(x + 1))
                << "the mark of column " << n << " is wider than a pixel";
            EXPECT_TRUE(rows.contains(y)) << "no numbered mark on picture row " << n;
        }

        // A picture larger than its window, scrolled to its far corner: its last column and row
        // are shown there, still pixel for pixel.
        const QImage large = NoisePicture(3000, 2400);
        snap::TMDIChild* big = Show(large);
        ASSERT_NE(big, nullptr);
        big->RangeToPicture();
        ASSERT_TRUE(big->HorzScrollBar->isVisible() && big->VertScrollBar->isVisible());
        big->HorzScrollBar->setValue(big->HorzScrollBar->maximum());
        big->VertScrollBar->setValue(big->VertScrollBar->maximum());
        const bool corner = WaitUntil([&] {
            view = OnScreen(big->Image1);
            shown = ScreenPixels(view);
            return Locate(shown, large,
                          QPoint(shown.width() - large.width(), shown.height() - large.height()),
                          &at, &overlap);
        });
        ASSERT_TRUE(corner) << "the far corner of the picture is not shown one to one";
        // Within a pixel of the view's edges (a scale that takes the picture in a part of a
        // window pixel leaves that part blank).
        EXPECT_GE(overlap.right(), shown.width() - 2);
        EXPECT_GE(overlap.bottom(), shown.height() - 2);
        EXPECT_EQ(overlap.right() - at.x(), large.width() - 1);
        EXPECT_EQ(overlap.bottom() - at.y(), large.height() - 1);
    }

    // The real pointer moved over a zoomed picture by another client: the readout names the
    // picture pixel the screen shows under it, and the rulers' marks on the screen stand where
    // that pixel's column and row begin. Every pixel's colour says where it is.
    void ExpectPointerReadoutAndMarksOnScreen()
    {
        QImage picture(600, 400, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x & 255, y & 255, (x >> 8) | ((y >> 8) << 4)));
        auto position = [](QRgb c) {
            return QPoint(qRed(c) | ((qBlue(c) & 15) << 8), qGreen(c) | ((qBlue(c) >> 4) << 8));
        };
        snap::TMDIChild* child = Show(picture);
        ASSERT_NE(child, nullptr);
        child->FitToPicture();
        QAction* zoomIn = form->Item(snap::TMainItem::ZoomIn1);
        ASSERT_TRUE(WaitUntil([&] { return zoomIn->isEnabled(); }));
        zoomIn->trigger();
        ASSERT_EQ(child->ZoomFactor(), 2.0);
        auto* readout = form->statusBar()->findChild<QLabel*>("ReadoutPanel");
        ASSERT_NE(readout, nullptr);
        const QRect view = OnScreen(child->Image1);
        // Zoomed, each picture pixel is two device pixels wide: the pixel at the centre has an
        // equal neighbour, which at zoom 1 it never has.
        ASSERT_TRUE(WaitUntil([&] {
            const QImage row = ScreenPixels(QRect(view.center() - QPoint(2, 0), QSize(5, 1)));
            const QRgb c = row.pixel(2, 0);
            const QPoint p = position(c);
            return p.x() < 600 && p.y() < 400 && picture.pixel(p) == c &&
                   (row.pixel(1, 0) == c || row.pixel(3, 0) == c);
        })) << "the zoomed picture is not on the screen";

        TOtherClient other;
        std::mt19937 random(99);
        const QRgb mark = child->HRuler1->MarkColor().rgb();
        int i = 0;
        for (int tries = 0; i < 20 && tries < 400; ++tries) {
            // Away from the view's edges, where a pixel's start may be cut off.
            const QPoint at(view.left() + 4 + int(random() % unsigned(view.width() - 8)),
                            view.top() + 4 + int(random() % unsigned(view.height() - 8)));
            // The picture's size hint pops up over it after a while: read the picture alone.
            QToolTip::hideText();
            ASSERT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
            QCoreApplication::processEvents();
            const QImage row =
                ScreenPixels(QRect(view.left(), at.y(), at.x() - view.left() + 1, 1));
            const QImage column =
                ScreenPixels(QRect(at.x(), view.top(), 1, at.y() - view.top() + 1));
            const QRgb colour = row.pixel(row.width() - 1, 0);
            const QPoint pixel = position(colour);
            if (pixel.x() >= 600 || pixel.y() >= 400 || picture.pixel(pixel) != colour)
                continue; // past the picture's end
            ++i;
            int left = row.width() - 1;
            while (left > 0 && row.pixel(left - 1, 0) == colour)
                --left;
            int top = column.height() - 1;
            while (top > 0 && column.pixel(0, top - 1) == colour)
                --top;
            xcb_warp_pointer(other.Connection(), XCB_NONE, other.Root(), 0, 0, 0, 0,
                             std::int16_t(at.x()), std::int16_t(at.y()));
            other.Sync();
            // A view still settling (the window placed, the zoom drawn) shows another pixel
            // there by now: that point says nothing, take another.
            if (ScreenPixels(QRect(at, QSize(1, 1))).pixel(0, 0) != colour) {
                --i;
                continue;
            }
            const QString hex =
                QStringLiteral("%1").arg(colour & 0xffffffu, 6, 16, QLatin1Char('0')).toUpper();
            const QString expected =
                QStringLiteral("x %1  y %2 px  #%3").arg(pixel.x()).arg(pixel.y()).arg(hex);
            EXPECT_TRUE(WaitUntil([&] { return readout->text() == expected; }))
                << "at device " << at.x() << "," << at.y() << " the readout says "
                << readout->text().toStdString() << ", not " << expected.toStdString();
            // The marks on the screen: one column of the ruler strip, one row of the other.
            const QRect hStrip = OnScreen(child->HRuler1);
            const QRect vStrip = OnScreen(child->VRuler1);
            const int markX = view.left() + left;
            const int markY = view.top() + top;
            EXPECT_TRUE(WaitUntil([&] {
                const QImage h =
                    ScreenPixels(QRect(hStrip.left(), hStrip.center().y(), hStrip.width(), 1));
                const QImage v =
                    ScreenPixels(QRect(vStrip.center().x(), vStrip.top(), 1, vStrip.height()));
                QList<int> xs;
                for (int x = 0; x < h.width(); ++x)
                    if ((h.pixel(x, 0) | 0xff000000u) == (mark | 0xff000000u))
                        xs.append(hStrip.left() + x);
                QList<int> ys;
                for (int y = 0; y < v.height(); ++y)
                    if ((v.pixel(0, y) | 0xff000000u) == (mark | 0xff000000u))
                        ys.append(vStrip.top() + y);
                return xs == QList<int>{markX} && ys == QList<int>{markY};
            })) << "the marks are not on picture column "
                << pixel.x() << " (device x " << markX << ") and row " << pixel.y() << " (device y "
                << markY << ")";
        }
        EXPECT_EQ(i, 20) << "the view never held still under the pointer";
    }

    QTemporaryDir folder;
    std::unique_ptr<snap::TApplication> app;
    std::unique_ptr<snap::TScreen> screen;
    std::unique_ptr<snap::TMainForm> form;
    snap::TX11ScreenReader reader;
    double dpr = 1;
};

} // namespace x11test

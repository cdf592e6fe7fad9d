#pragma once

// The pointer over an image window at zoom 1, 2, 4 and 8: the rulers' marks stand on the
// graduation of the pointer's picture column and row, read back from the rulers' own pixels,
// and the readout names that pixel and its colour. The picture's colours tell which picture
// pixel a device pixel shows, so nothing is taken from the code under test. Included by one
// test program per screen scale.

#include "MainFormFixture.h"

#include "formats/graphics/Bitmap.h"
#include "toolkit/forms/Image.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>
#include <random>

namespace snaptest {

// Every pixel's colour says where it is: red and green the low bits of x and y, blue their
// high bits.
inline QImage PositionPicture(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, ((x >> 8) & 15) | (((y >> 8) & 15) << 4)));
    return img;
}

inline QPoint PositionOf(QRgb c)
{
    return QPoint(qRed(c) | ((qBlue(c) & 15) << 8), qGreen(c) | ((qBlue(c) >> 4) << 8));
}

class PointerMarksTest : public MainFormTest {
protected:
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 520;

    void Open()
    {
        Click(snap::TMainItem::FileNewItem);
        child = form->ActiveMDIChild();
        ASSERT_NE(child, nullptr);
        picture = PositionPicture(kWidth, kHeight);
        child->Image1->Picture().Take(std::make_unique<snap::TBitmap>(picture));
        child->SetSizeHint();
        child->SetClientSize(QSize(420, 330));
        child->RangeToPicture();
        Pump();
        dpr = child->devicePixelRatioF();
    }

    QLabel* Readout() const { return form->statusBar()->findChild<QLabel*>("ReadoutPanel"); }

    void MoveTo(const QPointF& local)
    {
        // As Qt delivers it: the window's position of the pointer as the window system gave it.
        const QPointF scene = local + QPointF(child->Image1->mapTo(child->window(), QPoint()));
        QMouseEvent move(QEvent::MouseMove, local, scene, child->Image1->mapToGlobal(local),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(child->Image1, &move);
    }

    // A widget's corner in the child's device pixels.
    QPoint DeviceCorner(const QWidget* w) const
    {
        const QPoint p = w->mapTo(child, QPoint());
        return QPoint(int(std::lround(p.x() * dpr)), int(std::lround(p.y() * dpr)));
    }

    // The first device pixel of each run along the strip where `hit` covers most of its
    // thickness.
    template <class Hit> static QList<int> Runs(const QImage& strip, bool horizontal, Hit hit)
    {
        QList<int> at;
        const int along = horizontal ? strip.width() : strip.height();
        const int across = horizontal ? strip.height() : strip.width();
        bool before = false;
        for (int a = 0; a < along; ++a) {
            int hits = 0;
            for (int c = 0; c < across; ++c)
                hits += hit(horizontal ? strip.pixel(a, c) : strip.pixel(c, a));
            const bool now = hits >= across * 8 / 10;
            if (now && !before)
                at.append(a);
            before = now;
        }
        return at;
    }

    // For 100 random pointer positions at this zoom: marks on both rulers at the device pixel
    // where the pointer's picture column (row) begins, and the readout of that pixel.
    void ExpectMarksAndReadout(int zoom, std::mt19937& random)
    {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        EXPECT_EQ(child->ZoomFactor(), zoom);
        // Somewhere along the picture, as a user scrolls.
        for (QScrollBar* bar : {child->HorzScrollBar, child->VertScrollBar})
            bar->setValue(std::uniform_int_distribution<int>(0, bar->maximum())(random));
        Pump();
        const QImage shown = child->Image1->grab().toImage();
        ASSERT_EQ(shown.devicePixelRatio(), dpr);
        const QPoint imageAt = DeviceCorner(child->Image1);
        const QPoint hAt = DeviceCorner(child->HRuler1);
        const QPoint vAt = DeviceCorner(child->VRuler1);
        const QColor mark = child->HRuler1->MarkColor();
        // The part the picture covers (not the blank past its end).
        auto onPicture = [&](QRgb c) {
            const QPoint p = PositionOf(c);
            return p.x() < kWidth && p.y() < kHeight && picture.pixel(p) == c;
        };
        int w = 0;
        while (w < shown.width() && onPicture(shown.pixel(w, 0)))
            ++w;
        int h = 0;
        while (h < shown.height() && onPicture(shown.pixel(0, h)))
            ++h;
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        // The rulers count picture pixels: each numbered mark on a column that is a multiple
        // of 50, where it begins.
        MoveTo(QPointF(-100, -100));
        auto ink = [&](QRgb c) { return qGray(c) < 80 && QColor(c) != mark; };
        const QList<int> numbered = Runs(child->HRuler1->grab().toImage(), true, ink);
        int seen = 0;
        for (int c : numbered) {
            const int x = c + hAt.x() - imageAt.x();
            if (x < 1 || x >= w)
                continue;
            ++seen;
            const QPoint p = PositionOf(shown.pixel(x, 0));
            EXPECT_EQ(p.x() % 50, 0) << "a numbered mark on picture column " << p.x();
            EXPECT_NE(shown.pixel(x - 1, 0), shown.pixel(x, 0)) << "within column " << p.x();
        }
        EXPECT_GT(seen, 0) << "no numbered mark beside the picture";
        for (int i = 0; i < 100;) {
            const QPoint device(std::uniform_int_distribution<int>(0, w - 1)(random),
                                std::uniform_int_distribution<int>(0, h - 1)(random));
            const QRgb colour = shown.pixel(device);
            const QPoint pixel = PositionOf(colour);
            ASSERT_LT(pixel.x(), kWidth);
            ASSERT_LT(pixel.y(), kHeight);
            ASSERT_EQ(colour, picture.pixel(pixel)) << "the view shows something else there";
            // The device pixel where that picture pixel begins, found in the view itself.
            int left = device.x();
            while (left > 0 && shown.pixel(left - 1, device.y()) == colour)
                --left;
            int top = device.y();
            while (top > 0 && shown.pixel(device.x(), top - 1) == colour)
                --top;
            // A pixel cut by the view's edge has its graduation off the rulers.
            if (left == 0 || top == 0)
                continue;
            ++i;
            ASSERT_LT(device.x() - left, zoom);
            ASSERT_LT(device.y() - top, zoom);
            MoveTo(QPointF(device) / dpr);
            const QString hex =
                QStringLiteral("%1").arg(colour & 0xffffffu, 6, 16, QLatin1Char('0')).toUpper();
            const QString expected =
                QStringLiteral("x %1  y %2 px  #%3").arg(pixel.x()).arg(pixel.y()).arg(hex);
            ASSERT_EQ(Readout()->text(), expected)
                << "at device " << device.x() << "," << device.y();
            auto marked = [&](QRgb c) { return QColor(c) == mark; };
            const QList<int> columns = Runs(child->HRuler1->grab().toImage(), true, marked);
            const QList<int> rows = Runs(child->VRuler1->grab().toImage(), false, marked);
            ASSERT_EQ(columns.size(), 1) << "picture column " << pixel.x();
            ASSERT_EQ(rows.size(), 1) << "picture row " << pixel.y();
            EXPECT_EQ(columns.first() + hAt.x(), left + imageAt.x())
                << "the mark is not on picture column " << pixel.x();
            EXPECT_EQ(rows.first() + vAt.y(), top + imageAt.y())
                << "the mark is not on picture row " << pixel.y();
        }
    }

    void ExpectMarksAtEveryZoom()
    {
        Open();
        std::mt19937 random(2718);
        for (int zoom : {1, 2, 4, 8}) {
            ExpectMarksAndReadout(zoom, random);
            if (HasFatalFailure())
                return;
            Click(snap::TMainItem::ZoomIn1);
        }
        // The pointer leaves: no readout, no marks.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(child->Image1, &leave);
        EXPECT_EQ(Readout()->text(), "");
        EXPECT_FALSE(child->HRuler1->Mark().has_value());
        EXPECT_FALSE(child->VRuler1->Mark().has_value());
    }

    snap::TMDIChild* child = nullptr;
    QImage picture;
    double dpr = 1;
};

} // namespace snaptest

#pragma once

// The rulers read the picture: on a real rendering of an image window, the numbered marks of
// the pixel scale stand on the picture columns (and rows) they name. Included by one test
// program per screen scale.

#include "MainFormFixture.h"

#include "formats/graphics/Bitmap.h"
#include "toolkit/forms/Image.h"

#include <QMdiSubWindow>

namespace snaptest {

// Picture columns and rows 0, 50 and 100 red on white, with room after 100 for its number
// (the picture is shown in device pixels, so the rulers are no longer than it at any scale).
inline QImage MarkedPicture()
{
    QImage img(200, 180, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int at : {0, 50, 100}) {
        for (int y = 0; y < img.height(); ++y)
            img.setPixel(at, y, qRgb(255, 0, 0));
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, at, qRgb(255, 0, 0));
    }
    return img;
}

inline bool Red(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
inline bool Ink(QRgb c)
{
    return qGray(c) < 80 && !Red(c);
}

// The first device pixel of each run of `hit` along a line of `n` pixels.
template <class Hit> QList<int> Runs(int n, Hit hit)
{
    QList<int> starts;
    for (int i = 0; i < n; ++i)
        if (hit(i) && (i == 0 || !hit(i - 1)))
            starts.append(i);
    return starts;
}

inline std::string Text(const QList<int>& list)
{
    QStringList parts;
    for (int v : list)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(' ')).toStdString();
}

class RulerMarksTest : public MainFormTest {
protected:
    // Renders an image window holding the marked picture; positions in device pixels.
    void Render()
    {
        Click(snap::TMainItem::FileNewItem);
        child = form->ActiveMDIChild();
        ASSERT_NE(child, nullptr);
        child->Image1->Picture().Take(std::make_unique<snap::TBitmap>(MarkedPicture()));
        child->FitToPicture();
        Pump();
        shot = child->grab().toImage();
        dpr = shot.devicePixelRatio();
        ASSERT_GT(dpr, 0);
    }

    // Columns where the horizontal ruler draws a numbered mark: ink down most of its height.
    QList<int> NumberedColumns() const
    {
        const int top = int(child->Panel1->y() * dpr);
        const int height = int(child->HRuler1->height() * dpr);
        return Runs(shot.width(), [&](int x) {
            int ink = 0;
            for (int y = top; y < top + height; ++y)
                ink += Ink(shot.pixel(x, y));
            return ink >= height * 8 / 10;
        });
    }
    QList<int> NumberedRows() const
    {
        const int left = int(child->Panel2->x() * dpr);
        const int width = int(child->VRuler1->width() * dpr);
        const int from = int(child->Panel2->y() * dpr);
        QList<int> rows = Runs(shot.height() - from, [&](int y) {
            int ink = 0;
            for (int x = left; x < left + width; ++x)
                ink += Ink(shot.pixel(x, from + y));
            return ink >= width * 8 / 10;
        });
        for (int& r : rows)
            r += from;
        return rows;
    }
    // Where the picture's red columns and rows show.
    QList<int> RedColumns() const
    {
        const int y = int((child->Image1->y() + 20) * dpr);
        return Runs(shot.width(), [&](int x) { return Red(shot.pixel(x, y)); });
    }
    QList<int> RedRows() const
    {
        const int x = int((child->Image1->x() + 20) * dpr);
        return Runs(shot.height(), [&](int y) { return Red(shot.pixel(x, y)); });
    }

    void ExpectMarksOnThePicture()
    {
        Render();
        const QList<int> red = RedColumns();
        ASSERT_EQ(red.size(), 3) << "picture columns 0, 50, 100 not found";
        // One picture pixel to one device pixel, whatever the scale.
        EXPECT_EQ(red.at(2) - red.at(0), 100);
        const QList<int> marks = NumberedColumns();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(marks.contains(red.at(i)))
                << "no numbered mark on picture column " << i * 50 << " (device x " << red.at(i)
                << "); marks at " << Text(marks);
        const QList<int> redRows = RedRows();
        ASSERT_EQ(redRows.size(), 3) << "picture rows 0, 50, 100 not found";
        EXPECT_EQ(redRows.at(2) - redRows.at(0), 100);
        const QList<int> rowMarks = NumberedRows();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(rowMarks.contains(redRows.at(i)))
                << "no numbered mark on picture row " << i * 50 << " (device y " << redRows.at(i)
                << "); marks at " << Text(rowMarks);
    }

    snap::TMDIChild* child = nullptr;
    QImage shot;
    double dpr = 1;
};

} // namespace snaptest

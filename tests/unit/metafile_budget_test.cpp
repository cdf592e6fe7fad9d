// Metafiles that ask for far more work than they are large: conversions stay compact or are
// refused without writing anything, drawing stops at a counted budget, long polylines survive
// conversion whole.

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "formats/graphics/Graphics.h"
#include "formats/graphics/Metafile.h"
#include "formats/metafile/DrawDevice.h"
#include "formats/metafile/EmfRecords.h"
#include "formats/metafile/MetafileData.h"
#include "formats/metafile/MetafilePlayer.h"
#include "support/HostileMetafiles.h"
#include "toolkit/core/Exceptions.h"

using snap::TMetafile;
namespace mf = snap::metafile;
namespace hostile = snap::test;

namespace {

TMetafile Load(const QByteArray& bytes)
{
    TMetafile m;
    m.LoadFromBytes(bytes);
    return m;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Counts what the player hands on; a device with pixels, so drawing is paid for in full.
class TCountingDevice : public mf::TDrawDevice {
public:
    QRectF PixelArea() const override { return QRectF(0, 0, 4096, 4096); }
    void SetClip(const QPainterPath*) override {}
    void SetRop(mf::TRop) override {}
    void FillPath(const QPainterPath&, const QBrush&) override { ++fills; }
    void StrokePath(const QPainterPath& path, const QPen&) override
    {
        ++strokes;
        points += path.elementCount();
    }
    void DrawText(const mf::TTextRun&) override {}
    void DrawImage(const QRectF&, const QTransform&, const QImage&, const QRectF&) override
    {
        ++images;
    }
    int fills = 0, strokes = 0, images = 0;
    qint64 points = 0;
};

void ExpectTooLarge(const std::function<void()>& convert, const char* what)
{
    try {
        convert();
        ADD_FAILURE() << what << ": converted";
    } catch (const snap::EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Metafile is too large to convert")) << what;
    }
}

} // namespace

TEST(MetafileConversion, RepeatedRunLengthBitmapsStayCompactAndReopen)
{
    // 20 records of a 4096 x 4096 RLE8 bitmap: a few KB that once became a GB.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {{"EMF to WMF", hostile::HostileEmfBitmaps(20)},
                 {"WMF to EMF", hostile::HostileWmfBitmaps(20)}};
    for (const auto& c : cases) {
        const TMetafile m = Load(c.bytes);
        const QByteArray out =
            m.Format() == TMetafile::TFormat::Emf ? m.SaveToBytes("copy.wmf") : m.EmfBytes();
        EXPECT_LT(out.size(), 8 << 20) << c.what;
        const TMetafile back = Load(out);
        EXPECT_NE(back.Format(), m.Format()) << c.what;
        EXPECT_NEAR(back.Width(), m.Width(), 1) << c.what;
        // The stripe along the bottom comes through.
        for (const TMetafile* picture : {&m, &back}) {
            QImage img(256, 256, QImage::Format_RGB32);
            img.fill(Qt::black);
            {
                QPainter p(&img);
                picture->Draw(p, img.rect());
            }
            EXPECT_EQ(img.pixel(10, 254), qRgb(192, 0, 0)) << c.what;
            EXPECT_EQ(img.pixel(10, 100), qRgb(255, 255, 255)) << c.what;
        }
    }
}

TEST(MetafileConversion, TooLargeIsRefusedAndNothingIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("hostile.emf");
    Write(source, hostile::HostileEmfBitmaps(2000));
    snap::TPicture picture;
    picture.LoadFromFile(source);

    const QString fresh = dir.filePath("copy.wmf");
    ExpectTooLarge([&] { picture.SaveToFile(fresh); }, "Save As a new file");
    EXPECT_FALSE(QFile::exists(fresh));
    const QString old = dir.filePath("old.wmf");
    Write(old, "the user's old file");
    ExpectTooLarge([&] { picture.SaveToFile(old); }, "Save As over a file");
    EXPECT_EQ(ReadAll(old), "the user's old file");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // The clipboard's conversion of a WMF, on Copy and on Paste New.
    const QByteArray wmf = hostile::HostileWmfBitmaps(2000);
    const TMetafile m = Load(wmf);
    QMimeData data;
    ExpectTooLarge([&] { m.CopyToClipboard(data); }, "Copy");
    EXPECT_TRUE(data.formats().isEmpty());
    ExpectTooLarge([&] { TMetafile::FromClipboardData(wmf); }, "Paste");
}

TEST(MetafileConversion, LongPolylinesAreSplitNeverCut)
{
    // 100000 points in one EMF record; a WMF record holds at most 32767.
    const int n = 100000;
    const TMetafile emf = Load(hostile::EmfPolyline16(n));
    const QByteArray wmfBytes = emf.SaveToBytes("line.wmf");
    const mf::TWmfDocument wmf = mf::ParseWmf(wmfBytes);
    std::vector<QPoint> all;
    int records = 0;
    for (const mf::TRecord& rec : wmf.records) {
        if (rec.type != mf::wmf::POLYLINE)
            continue;
        const mf::TByteReader r = wmf.Record(rec);
        const int count = r.I16(6);
        ASSERT_GT(count, 1);
        ++records;
        for (int i = 0; i < count; ++i) {
            const QPoint p(r.I16(8 + 4 * i), r.I16(10 + 4 * i));
            // Each record goes on from the point the one before ended at.
            if (i == 0 && !all.empty()) {
                EXPECT_EQ(p, all.back());
                continue;
            }
            all.push_back(p);
        }
    }
    EXPECT_EQ(records, 4);
    ASSERT_EQ(all.size(), std::size_t(n));
    // The points are the original ones, scaled to the WMF's units.
    const double k = double(wmf.header.bbox.width()) / 1000.0, slack = 2 * k + 60;
    for (int i : {0, 1, 32766, 32767, 65533, n - 1}) {
        const int x = (i * 7) % 1000, y = (i % 2) ? 999 - (i / 2) % 1000 : (i / 3) % 1000;
        EXPECT_NEAR(all[std::size_t(i)].x(), x * k, slack) << i;
        EXPECT_NEAR(all[std::size_t(i)].y(), y * k, slack) << i;
    }
    const TMetafile again = Load(wmfBytes);
    EXPECT_NEAR(again.Width(), emf.Width(), 1);
}

TEST(MetafileDrawing, PastTheBudgetTheRestIsSkippedTheSameWayEveryTime)
{
    const mf::TEmfDocument doc = mf::ParseEmf(hostile::HostileEmfBitmaps(2000));
    TCountingDevice first, second;
    EXPECT_FALSE(mf::PlayEmf(doc, first, QRectF(0, 0, 4096, 4096)));
    EXPECT_FALSE(mf::PlayEmf(doc, second, QRectF(0, 0, 4096, 4096)));
    EXPECT_GT(first.images, 0);
    EXPECT_LT(first.images, 100);
    EXPECT_EQ(first.images, second.images);

    // What fits is drawn whole.
    const mf::TEmfDocument few = mf::ParseEmf(hostile::HostileEmfBitmaps(3));
    TCountingDevice all;
    EXPECT_TRUE(mf::PlayEmf(few, all, QRectF(0, 0, 4096, 4096)));
    EXPECT_EQ(all.images, 3);

    // Millions of points are refused before they are read, on any device.
    const mf::TEmfDocument line = mf::ParseEmf(hostile::EmfPolyline16(8 << 20));
    TCountingDevice lines;
    EXPECT_FALSE(mf::PlayEmf(line, lines, QRectF(0, 0, 1000, 1000)));
    EXPECT_EQ(lines.points, 0);
    ExpectTooLarge([&] { Load(hostile::EmfPolyline16(8 << 20)).SaveToBytes("x.wmf"); },
                   "8M points");
}

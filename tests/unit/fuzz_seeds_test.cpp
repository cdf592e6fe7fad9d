// The fuzzers' seed files (fuzz/corpus/<target>/, made by fuzz/corpus/make_corpus.py) are valid
// files of every kind their decoder reads: a seed the decoder refuses would only start the
// fuzzer off in the error paths.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <gtest/gtest.h>

#include "formats/dib/Dib.h"
#include "formats/dib/Raster.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Clipboard.h"
#include "formats/graphics/Icon.h"
#include "formats/graphics/Metafile.h"
#include "toolkit/core/Exceptions.h"

namespace {

// Reads the seed files of each fuzz target from the source tree and passes them to the decoder
// that target exercises. Seeds returns name and content together, so a failure can name its file.
// The tests undo the framing bytes that the DIB and clipboard seeds carry in front of their data,
// then check for a usable result as well as for the absence of an exception: a width, an image or
// enough drawn pixels. Most failures are recorded without stopping, so one run can report several
// bad seeds.
struct TSeed {
    QString name;
    QByteArray bytes;
};

// A missing folder gives an empty list and an unreadable file is left out, both without an error.
// The callers therefore check for a minimum count, or their loops could pass without testing
// anything.
std::vector<TSeed> Seeds(const char* target)
{
    const QDir dir(QStringLiteral(SNAP_SOURCE_DIR "/fuzz/corpus/") + QLatin1String(target));
    std::vector<TSeed> out;
    for (const QString& f : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(f));
        if (file.open(QIODevice::ReadOnly))
            out.push_back({f, file.readAll()});
    }
    return out;
}

// Counts the pixels that are not opaque white, so the image must have been filled with white
// before drawing.
int Ink(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

} // namespace

TEST(FuzzSeeds, PicturesDecode)
{
    for (const char* target : {"bmp_fuzz", "ico_fuzz"}) {
        const std::vector<TSeed> seeds = Seeds(target);
        EXPECT_GE(seeds.size(), 3u) << target;
        for (const TSeed& s : seeds) {
            // A new object for each seed, so nothing left from the previous file can make a bad
            // one pass.
            std::unique_ptr<snap::TGraphic> g;
            if (QLatin1String(target) == QLatin1String("bmp_fuzz"))
                g = std::make_unique<snap::TBitmap>();
            else
                g = std::make_unique<snap::TIcon>();
            EXPECT_NO_THROW(g->LoadFromBytes(s.bytes)) << target << " " << qPrintable(s.name);
            // Loading without an exception is not enough; the graphic must also have a size.
            EXPECT_GT(g->Width(), 0) << qPrintable(s.name);
        }
    }
}

TEST(FuzzSeeds, RasterSeedsDecode)
{
    const std::vector<TSeed> seeds = Seeds("raster_fuzz");
    EXPECT_GE(seeds.size(), 6u);
    for (const TSeed& s : seeds) {
        // The suffix alone picks the format, and any name not ending in .png is decoded as JPEG;
        // seeds of a third format would need a case here.
        const bool png = s.name.endsWith(QLatin1String(".png"));
        // Declared outside the macro, because the null check after it reads what was assigned
        // inside.
        QImage image;
        EXPECT_NO_THROW(image = snap::DecodeRaster(s.bytes, png ? snap::TRasterFormat::Png
                                                                : snap::TRasterFormat::Jpeg))
            << qPrintable(s.name);
        EXPECT_FALSE(image.isNull()) << qPrintable(s.name);
    }
}

TEST(FuzzSeeds, DibsDecodeWithTheirOptions)
{
    const std::vector<TSeed> seeds = Seeds("dib_fuzz");
    EXPECT_GE(seeds.size(), 20u);
    for (const TSeed& s : seeds) {
        // The fuzzer's own framing: an option byte and a split position.
        const auto* d = reinterpret_cast<const uchar*>(s.bytes.constData());
        // The two framing bytes are not part of the data, so a seed must have at least two bytes.
        const qsizetype n = s.bytes.size() - 2;
        snap::TDibOptions options;
        // Bit 0 of the option byte marks an icon entry; bit 1, tested below, chooses the decoder
        // call that takes two buffers. A value of 3 asks for both.
        options.iconEntry = d[0] & 1;
        try {
            // The split is stored in units of four bytes and capped at the data's end: a byte of
            // 10 means 40, but with 30 bytes of data it becomes 30 and the second part is empty.
            const qsizetype split = qMin<qsizetype>(n, qsizetype(d[1]) * 4);
            const snap::TDib dib =
                (d[0] & 2) ? snap::DecodeDib(d + 2, split, d + 2 + split, n - split, options)
                           : snap::DecodeDib(d + 2, n, options);
            EXPECT_FALSE(dib.image.isNull()) << qPrintable(s.name);
        } catch (const snap::Exception& e) {
            ADD_FAILURE() << qPrintable(s.name) << ": " << qPrintable(e.Message);
        }
    }
}

TEST(FuzzSeeds, MetafilesOpenAndDraw)
{
    for (const char* target : {"emf_fuzz", "wmf_fuzz", "player_fuzz"}) {
        const std::vector<TSeed> seeds = Seeds(target);
        EXPECT_GE(seeds.size(), 4u) << target;
        for (const TSeed& s : seeds) {
            snap::TMetafile m;
            try {
                m.LoadFromBytes(s.bytes);
            } catch (const snap::Exception& e) {
                ADD_FAILURE() << target << " " << qPrintable(s.name) << ": "
                              << qPrintable(e.Message);
                // A metafile that failed to load is not drawn, so it is reported once and the next
                // seed follows.
                continue;
            }
            QImage img(200, 150, QImage::Format_RGB32);
            img.fill(Qt::white);
            {
                // The painter lives in its own block so that it has finished with the image before
                // Ink reads it.
                QPainter p(&img);
                m.Draw(p, img.rect());
            }
            // More than 200 of the 30000 pixels must be marked, so a file that opens but draws
            // next to nothing fails.
            EXPECT_GT(Ink(img), 200) << target << " " << qPrintable(s.name);
        }
    }
}

TEST(FuzzSeeds, ClipboardSeedsPaste)
{
    // The first five types of the fuzzer's list; x-qt-image data arrives decoded.
    const QStringList types = {QStringLiteral("image/png"), QStringLiteral("image/bmp"),
                               QStringLiteral("image/x-emf"), QStringLiteral("image/x-wmf"),
                               QStringLiteral("application/x-qt-image")};
    const std::vector<TSeed> seeds = Seeds("clipboard_fuzz");
    EXPECT_GE(seeds.size(), 5u);
    for (const TSeed& s : seeds) {
        // The low seven bits index the list above, whose order therefore matters; the top bit is
        // ignored. A first byte of 0x83 gives 3, image/x-wmf.
        const int kind = (quint8(s.bytes[0]) & 0x7F);
        // Stops the test instead of going on, because the value is used as an index below.
        ASSERT_LT(kind, types.size()) << qPrintable(s.name);
        const QByteArray data = s.bytes.mid(1);
        QMimeData mime;
        if (types[kind] == QLatin1String("application/x-qt-image"))
            mime.setImageData(QImage::fromData(data));
        else
            mime.setData(types[kind], data);
        try {
            const std::unique_ptr<snap::TGraphic> g = snap::GraphicFromMime(&mime);
            // Also stops the test, since the next line uses the pointer.
            ASSERT_TRUE(g) << qPrintable(s.name);
            EXPECT_GT(g->Width(), 0) << qPrintable(s.name);
        } catch (const snap::Exception& e) {
            ADD_FAILURE() << qPrintable(s.name) << ": " << qPrintable(e.Message);
        }
    }
}

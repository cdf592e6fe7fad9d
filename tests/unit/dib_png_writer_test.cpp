// The PNG writer: every kind of picture written in bands on several threads reads back the same
// in Qt and in ImageMagick, the bands join into one zlib stream whose check holds, and a sink
// that stops midway stops the writing.

#include "formats/dib/Bmp.h"
#include "formats/dib/PngWriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace snap;

namespace {

// Paints in ARGB32 first and converts afterwards, so setPixel always takes plain colour values.
// The picture is split by x into three upright bands, the outer left one opaque and the other two
// with varying alpha; converting to the default RGB32 drops that alpha.
QImage Pattern(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            // Smooth areas, edges and noise, so every filter gets its turn.
            image.setPixel(x, y,
                           x < w / 3 ? qRgba(x & 0xFF, y & 0xFF, 128, 255)
                           : x < 2 * w / 3
                               ? qRgba((x / 8 % 2) * 255, (y / 8 % 2) * 200, 40, (x + y) & 0xFF)
                               : qRgba((x * 2654435761u >> 7) & 0xFF, (y * 40503u + x) & 0xFF,
                                       (x ^ y) & 0xFF, 255 - (x & 0x3F)));
    return format == QImage::Format_ARGB32 ? image : image.convertToFormat(format);
}

// Both pictures are brought to ARGB32, so a difference in storage format alone does not count.
// Rows are compared one by one over width * 4 bytes.
bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        if (std::memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0)
            return false;
    return true;
}

// The chunks of a PNG by type, their data joined; every CRC checked.
bool Chunks(const QByteArray& png, QMap<QByteArray, QByteArray>* byType, QList<QByteArray>* order)
{
    // Starts after the 8-byte signature, whose content is not checked here.
    qsizetype pos = 8;
    // A chunk takes at least 12 bytes: length, type and CRC of four bytes each, with the data
    // between type and CRC.
    while (pos + 12 <= png.size()) {
        const quint32 len = qFromBigEndian<quint32>(png.constData() + pos);
        // The CRC covers the type and the data but not the length, so those two are taken
        // together.
        const QByteArray typeAndData = png.mid(pos + 4, 4 + qsizetype(len));
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + pos + 8 + len);
        if (crc != quint32(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()),
                                 uInt(typeAndData.size()))))
            return false;
        const QByteArray type = typeAndData.left(4);
        (*byType)[type] += typeAndData.mid(4);
        // A repeated type is listed each time it occurs, while its data is joined in file order.
        // That is how several IDATs become one stream.
        order->append(type);
        pos += 12 + qsizetype(len);
    }
    // Bytes left over after the last whole chunk make the file fail.
    return pos == png.size();
}

} // namespace

TEST(PngWriter, EveryKindReadsBackTheSameInQtAndImageMagick)
{
    const bool magick = !QStandardPaths::findExecutable(QStringLiteral("compare")).isEmpty();
    // The test fails without ImageMagick; it is not skipped.
    ASSERT_TRUE(magick) << "ImageMagick's compare is missing";
    QTemporaryDir dir;
    // The table has five colours, two of them not opaque, and the formula below gives indices from
    // 0 to 4. On an indexed image setPixel takes the index, not a colour.
    QImage indexed(61, 45, QImage::Format_Indexed8);
    indexed.setColorTable(
        {qRgba(0, 0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(1, 2, 3), qRgba(9, 8, 7, 128)});
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, uint((x * y + x) % 5));
    // The format has an alpha channel but every pixel is opaque, and the case below expects it
    // written as plain RGB, colour type 2.
    QImage opaqueArgb =
        Pattern(50, 40, QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);

    struct TCase {
        const char* name;
        QImage image;
        TPngOptions options;
        uchar colourType;
    };
    const TCase cases[] = {
        {"capture", Pattern(387, 211), {}, 2},
        {"many bands, odd rows", Pattern(97, 301), {3, 5, 7}, 2},
        {"one band", Pattern(97, 301), {6, 1, 0}, 2},
        {"level 1, a row a band", Pattern(33, 19), {1, 4, 1}, 2},
        {"alpha", Pattern(129, 77, QImage::Format_ARGB32), {2, 3, 16}, 6},
        {"premultiplied", Pattern(40, 41, QImage::Format_ARGB32_Premultiplied), {}, 6},
        {"opaque ARGB32", opaqueArgb, {}, 2},
        {"RGB16", Pattern(70, 33, QImage::Format_RGB16), {}, 2},
        {"palette with transparency", indexed, {3, 2, 10}, 3},
        {"1 x 1", Pattern(1, 1), {}, 2},
    };
    for (const TCase& c : cases) {
        const QByteArray png = EncodePng(c.image, c.options);
        ASSERT_FALSE(png.isEmpty()) << c.name;
        QMap<QByteArray, QByteArray> chunks;
        QList<QByteArray> order;
        ASSERT_TRUE(Chunks(png, &chunks, &order)) << c.name;
        EXPECT_EQ(order.first(), "IHDR") << c.name;
        EXPECT_EQ(order.last(), "IEND") << c.name;
        // In the IHDR data the width and height take 8 bytes and the bit depth one, so the colour
        // type is byte 9: 2 for RGB, 3 for palette, 6 for RGBA.
        EXPECT_EQ(uchar(chunks["IHDR"][9]), c.colourType) << c.name;

        // The IDATs are one zlib stream: it inflates to every filtered row and its check holds.
        const int bpp = c.colourType == 2 ? 3 : c.colourType == 6 ? 4 : 1;
        // Each row carries one filter byte before its pixels, so the 1 x 1 RGB picture inflates to
        // 1 * (1 + 3) = 4 bytes.
        uLongf rawSize = uLongf(c.image.height()) * (1 + uLongf(c.image.width()) * bpp);
        // The spare byte lets a stream that is one byte too long show up as a wrong size.
        std::vector<Bytef> raw(rawSize + 1);
        uLongf got = uLongf(raw.size());
        const QByteArray& idat = chunks["IDAT"];
        // uncompress also verifies the checksum at the end of the stream, so a wrong one gives an
        // error instead of Z_OK.
        EXPECT_EQ(uncompress(raw.data(), &got, reinterpret_cast<const Bytef*>(idat.constData()),
                             uLong(idat.size())),
                  Z_OK)
            << c.name;
        EXPECT_EQ(got, rawSize) << c.name;

        QImage back;
        ASSERT_TRUE(back.loadFromData(png, "png")) << c.name;
        EXPECT_TRUE(SamePixels(back, c.image)) << c.name;

        const QString file = dir.filePath(QStringLiteral("x.png"));
        const QString ref = dir.filePath(QStringLiteral("x.bmp"));
        {
            // Both files are closed at the end of this block, so their contents are on disk before
            // compare opens them.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(png);
            QFile r(ref);
            ASSERT_TRUE(r.open(QIODevice::WriteOnly));
            r.write(EncodeBmp(c.image.convertToFormat(QImage::Format_ARGB32)));
        }
        QProcess compare;
        // The AE metric counts differing pixels and is printed on standard error. The null: output
        // discards the difference picture.
        compare.start(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("AE"),
                                                  file, ref, QStringLiteral("null:")});
        ASSERT_TRUE(compare.waitForFinished(30000)) << c.name;
        EXPECT_EQ(compare.readAllStandardError().trimmed(), "0") << c.name;
    }
}

TEST(PngWriter, ASinkThatStopsStopsTheWriting)
{
    const QImage image = Pattern(800, 600);
    // The same options are used here and for the stream below, so whole is the length the limits
    // are measured against.
    const qsizetype whole = EncodePng(image, {3, 4, 16}).size();
    // A limit of 0 refuses the first bytes offered, 8 is the length of the signature, and whole -
    // 1 lets everything through but the very end.
    for (qsizetype limit : {qsizetype(0), qsizetype(8), qsizetype(100), whole / 2, whole - 1}) {
        qsizetype taken = 0;
        const bool ok = StreamPng(image,
                                  [&](const uchar*, qsizetype size) {
                                      if (taken + size > limit)
                                          return false;
                                      taken += size;
                                      return true;
                                  },
                                  {3, 4, 16});
        EXPECT_FALSE(ok) << limit;
        EXPECT_LE(taken, limit);
    }
    EXPECT_TRUE(EncodePng(QImage()).isEmpty());
}

// PNG and JPEG files opened as bitmaps: pixels as another program wrote them, damaged files,
// and hostile ones refused before their pixels are allocated.

#include "formats/dib/Bmp.h"
#include "formats/dib/Dib.h"
#include "formats/dib/Raster.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Graphics.h"
#include "toolkit/core/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace snap;

namespace {

QImage Pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 53) & 0xFF, (y * 97) & 0xFF, (x * y * 7) & 0xFF));
    return image;
}

// Pixels alone (a file's colour space and resolution aside), as ARGB32.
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

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QStringLiteral("(no error)");
}

// ImageMagick's convert, the other program whose files are read here.
bool Convert(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("convert"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void Chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    uchar len[4];
    qToBigEndian<quint32>(quint32(data.size()), len);
    png.append(reinterpret_cast<const char*>(len), 4);
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    uchar crc[4];
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
        crc);
    png.append(reinterpret_cast<const char*>(crc), 4);
}

// A PNG of zero rows as its header declares them (width x height, 8 bits RGB, or 16 bits
// RGBA): a small file that inflates to all its pixels.
QByteArray ZeroPng(quint32 width, quint32 height, bool deep = false, quint32 rows = 0)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = char(deep ? 16 : 8);
    ihdr[9] = char(deep ? 6 : 2);
    Chunk(png, "IHDR", ihdr);
    const qint64 rowBytes = 1 + qint64(width) * (deep ? 8 : 3);
    const std::vector<Bytef> row(size_t(rowBytes), 0);
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray idat;
    std::vector<Bytef> out(1 << 16);
    const quint32 n = rows ? rows : height;
    for (quint32 y = 0; y < n; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == n ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(out.data()),
                        qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    Chunk(png, "IDAT", idat);
    Chunk(png, "IEND", {});
    return png;
}

QByteArray QtJpeg(const QImage& image, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
            FAIL() << "ImageMagick's convert is missing";
    }
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

// Files written by ImageMagick in the kinds a PNG can be: each opens as a bitmap with the same
// pixels ImageMagick reads back, and saves as BMP.
TEST_F(RasterTest, PngAndJpegOpenAsBitmaps)
{
    const QImage pattern = Pattern(37, 21);
    ASSERT_TRUE(WriteAll(Path("source.bmp"), EncodeBmp(pattern)));
    struct TCase {
        const char* name;
        QStringList options;
    };
    const TCase cases[] = {
        {"rgb.png", {}},
        {"UPPER.PNG", {}},
        {"palette.png",
         {QStringLiteral("-colors"), QStringLiteral("16"), QStringLiteral("-type"),
          QStringLiteral("Palette")}},
        {"grey.png", {QStringLiteral("-colorspace"), QStringLiteral("Gray")}},
        {"alpha.png",
         {QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-channel"),
          QStringLiteral("A"), QStringLiteral("-fx"), QStringLiteral("i/w")}},
        {"deep.png", {QStringLiteral("-depth"), QStringLiteral("16")}},
        {"interlaced.png", {QStringLiteral("-interlace"), QStringLiteral("PNG")}},
        {"mono.png", {QStringLiteral("-monochrome")}},
        {"photo.jpg", {QStringLiteral("-quality"), QStringLiteral("85")}},
        {"PHOTO.JPEG", {QStringLiteral("-interlace"), QStringLiteral("JPEG")}},
    };
    for (const TCase& c : cases) {
        const QString file = Path(QLatin1String(c.name));
        ASSERT_TRUE(Convert(QStringList{Path("source.bmp")} + c.options + QStringList{file}))
            << c.name;
        // ImageMagick's own reading of its file, as 32-bit RGBA.
        const QString ref = Path(QLatin1String(c.name) + QStringLiteral(".ref.png"));
        ASSERT_TRUE(Convert(
            {file, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("PNG32:") + ref}))
            << c.name;
        QImage expected(ref, "png");
        expected = expected.convertToFormat(QImage::Format_ARGB32);

        TPicture picture;
        picture.LoadFromFile(file);
        const auto* bitmap = dynamic_cast<const TBitmap*>(picture.Graphic());
        ASSERT_NE(bitmap, nullptr) << c.name;
        const QImage got = bitmap->Image().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(got.size(), pattern.size()) << c.name;
        int worst = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
                worst =
                    std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        // Lossless formats exactly; JPEG as close as two decoders' rounding.
        const bool jpeg =
            QString::fromLatin1(c.name).contains(QLatin1String(".jp"), Qt::CaseInsensitive);
        EXPECT_LE(worst, jpeg ? 2 : 0) << c.name;

        // Saved, the picture is a bitmap file with the same pixels.
        picture.SaveToFile(file + QStringLiteral(".saved"));
        const QImage back = DecodeBmp(ReadAll(file + QStringLiteral(".saved"))).image;
        EXPECT_TRUE(SamePixels(back, bitmap->Image())) << c.name;
    }
}

// Damaged and hostile files: each gives the bitmap's message, quickly, and leaves the picture
// as it was. The big ones would need gigabytes if their pixels were allocated.
TEST_F(RasterTest, DamagedAndHostileFilesAreNotValid)
{
    const QByteArray goodPng = [] {
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        Pattern(64, 64).save(&buf, "png");
        return b;
    }();
    const QByteArray goodJpeg = QtJpeg(Pattern(64, 64));
    const QByteArray progressive = QtJpeg(Pattern(64, 64), true);
    ASSERT_GT(progressive.count("\xFF\xDA"), 1);

    // A JPEG whose frame header claims 65000 x 65000.
    QByteArray hugeJpeg = goodJpeg;
    const qsizetype sof = hugeJpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    qToBigEndian<quint16>(65000, hugeJpeg.data() + sof + 5);
    qToBigEndian<quint16>(65000, hugeJpeg.data() + sof + 7);
    // One within the side caps but over the pixel cap (12000 x 12000).
    QByteArray bigJpeg = goodJpeg;
    qToBigEndian<quint16>(12000, bigJpeg.data() + sof + 5);
    qToBigEndian<quint16>(12000, bigJpeg.data() + sof + 7);
    // A progressive JPEG whose last scan comes again and again.
    QByteArray manyScans = progressive;
    {
        const qsizetype last = manyScans.lastIndexOf("\xFF\xDA");
        const qsizetype end = manyScans.lastIndexOf("\xFF\xD9");
        const QByteArray scan = manyScans.mid(last, end - last);
        manyScans.truncate(end);
        for (int i = 0; i < kJpegMaxScans; ++i)
            manyScans += scan;
        manyScans += "\xFF\xD9";
    }

    struct TCase {
        const char* name;
        QByteArray bytes;
    };
    const TCase cases[] = {
        {"text.png", "not a picture at all"},
        {"truncated.png", goodPng.left(goodPng.size() - 30)},
        {"badcrc.png",
         [&] {
             QByteArray b = goodPng;
             b[b.indexOf("IDAT") + 10] = char(b[b.indexOf("IDAT") + 10] ^ 0x55);
             return b;
         }()},
        {"short_rows.png", ZeroPng(300, 200, false, 100)},
        {"text.jpg", "\xFF\xD8\xFF\xE0 not a picture"},
        {"truncated.jpg", goodJpeg.left(goodJpeg.size() * 2 / 3)},
        {"png_named.jpg", goodPng},
        {"huge_header.png", ZeroPng(100000, 100000, false, 1)},
        // 20000 x 20000 pixels from 1.2 MB: 1.2 GB inflated, 1.6 GB as pixels.
        {"bomb.png", ZeroPng(20000, 20000)},
        // Within the pixel cap and Qt's own allocation limit, but its 16-bit channels (512 MB)
        // and the 32-bit picture made from them would take 768 MB at once.
        {"deep_bomb.png", ZeroPng(8000, 8000, true)},
        {"huge_header.jpg", hugeJpeg},
        {"big_header.jpeg", bigJpeg},
        {"many_scans.jpg", manyScans},
    };
    TPicture picture;
    ASSERT_TRUE(WriteAll(Path("good.png"), goodPng));
    picture.LoadFromFile(Path("good.png"));
    const TGraphic* before = picture.Graphic();
    for (const TCase& c : cases) {
        const QString file = Path(QLatin1String(c.name));
        ASSERT_TRUE(WriteAll(file, c.bytes)) << c.name;
        EXPECT_EQ(MessageOf([&] { picture.LoadFromFile(file); }),
                  QStringLiteral("Bitmap image is not valid"))
            << c.name;
        EXPECT_EQ(picture.Graphic(), before) << c.name;
    }

    // The same good data under a name the table does not know keeps that error.
    ASSERT_TRUE(WriteAll(Path("PHOTO.GIF"), goodPng));
    EXPECT_EQ(MessageOf([&] { picture.LoadFromFile(Path("PHOTO.GIF")); }),
              QStringLiteral("Unknown picture file extension (.gif)"));
    const QString webp = RasterFormatAvailable(TRasterFormat::Webp)
                             ? QStringLiteral("Bitmap image is not valid")
                             : QStringLiteral("Unknown picture file extension (.webp)");
    ASSERT_TRUE(WriteAll(Path("x.webp"), "RIFF"));
    EXPECT_EQ(MessageOf([&] { picture.LoadFromFile(Path("x.webp")); }), webp);
}

// The checks let good files through: a progressive JPEG with its scans, one with fill bytes
// and restart markers, a PNG at the greatest size the caps allow on one side.
TEST_F(RasterTest, MarkerWalkAcceptsWhatDecodersAccept)
{
    QSize size;
    const QByteArray progressive = QtJpeg(Pattern(40, 30), true);
    EXPECT_TRUE(JpegMarkersSound(reinterpret_cast<const uchar*>(progressive.constData()),
                                 progressive.size(), &size));
    EXPECT_EQ(size, QSize(40, 30));
    // A restart interval, a restart marker inside the scan's data, fill bytes before a marker:
    // the walk goes on to the end (whether the pixels still decode is the decoder's matter).
    QByteArray restart = QtJpeg(Pattern(40, 30));
    restart.insert(2, QByteArray("\xFF\xDD\x00\x04\x00\x01", 6));
    restart.insert(restart.indexOf("\xFF\xDA"), "\xFF\xFF\xFF");
    restart.insert(restart.lastIndexOf("\xFF\xD9") - 20, "\xFF\xD3");
    EXPECT_TRUE(JpegMarkersSound(reinterpret_cast<const uchar*>(restart.constData()),
                                 restart.size(), &size));

    TPicture picture;
    ASSERT_TRUE(WriteAll(Path("wide.png"), ZeroPng(kDibMaxSide, 2)));
    picture.LoadFromFile(Path("wide.png"));
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(kDibMaxSide, 2));
}

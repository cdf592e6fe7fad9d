// Pictures: loading by extension, saving in the graphic's own format, clipboard data, drawing.

#include "formats/dib/Bmp.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Clipboard.h"
#include "formats/graphics/Graphics.h"
#include "formats/graphics/Icon.h"
#include "formats/graphics/Metafile.h"
#include "support/TestSupport.h"
#include "toolkit/core/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// Exercises pictures through their whole life: loaded by file extension, saved, passed through
// clipboard data and painted. Inputs are built in memory or taken from the sample directory, and
// results are read back and compared as bytes, pixels or error texts. Failure cases also check
// what must stay unchanged: the graphic already held, the change count, or the file already on
// disk. The hand-built icon serves loading, saving, clipboard and drawing tests, and its mask bits
// determine the pixels expected when it is drawn.
QImage Pattern(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 53) & 0xFF, (y * 97) & 0xFF, (x * y * 7) & 0xFF));
    return image;
}

// A 2-entry 8x8 icon: 16x16 at 4 bits, 32x32 at 1 bit with a checkered mask.
QByteArray SmallIcon()
{
    // Appends the low n bytes of v, lowest first: le(d, 40, 4) adds 28 00 00 00 in hex.
    auto le = [](QByteArray& b, quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    // Builds one icon image: a 40-byte header, the palette, the colour rows, then the mask rows.
    // For 16 pixels at 4 bits that is 40 + 64 + 128 + 64 = 296 bytes.
    auto entry = [&](int size, int bits) {
        QByteArray d;
        le(d, 40, 4);
        le(d, quint32(size), 4);
        // Icon images declare twice their height, because the colour rows and the mask rows are
        // counted together.
        le(d, quint32(2 * size), 4);
        le(d, 1, 2);
        le(d, quint32(bits), 2);
        d.append(QByteArray(24, '\0'));
        // Index 0 is black and the other indexes are magenta, so a drawn pixel tells which kind of
        // index it had.
        for (int i = 0; i < (1 << bits); ++i)
            le(d, i ? 0xFF00FF : 0x000000, 4);
        // Rows are padded to 32 bits: 16 pixels at 4 bits give (64 + 31) / 32 * 4 = 8 bytes, and
        // 32 pixels at 1 bit give 4.
        const int stride = (size * bits + 31) / 32 * 4;
        // At 4 bits, 0x11 is index 1 in both halves, so the image is all magenta. At 1 bit it is
        // 00010001, which sets the fourth and eighth pixel of each group of eight.
        d.append(QByteArray(stride * size, char(0x11)));
        const int maskStride = (size + 31) / 32 * 4;
        // Rows are stored bottom up, so y = 0 is the lowest. 0xAA is 10101010 with the leftmost
        // pixel in the top bit, which makes even columns transparent on odd rows.
        for (int y = 0; y < size; ++y)
            d.append(QByteArray(maskStride, char(y % 2 ? 0xAA : 0x00)));
        return d;
    };
    const QByteArray a = entry(16, 4), b = entry(32, 1);
    QByteArray f;
    le(f, 0, 2);
    le(f, 1, 2);
    le(f, 2, 2);
    // Image data starts after the 6-byte header and two 16-byte directory entries, at 38; the
    // second image follows at 38 + 296 = 334.
    quint32 off = 6 + 32;
    for (const QByteArray* e : {&a, &b}) {
        // The directory's size and depth fields stay zero, so a reader has to take them from each
        // image's own header.
        f.append(QByteArray(8, '\0'));
        le(f, quint32(e->size()), 4);
        le(f, off, 4);
        off += quint32(e->size());
    }
    return f + a + b;
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on with the failure
// recorded.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty; callers that need content have to check for it.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sample files of tests/data/make_samples.py.
QString Sample(const char* path)
{
    // The directory macro has to be a string literal, since it is joined to the slash at compile
    // time.
    return QStringLiteral(SNAP_SAMPLES_DIR "/") + QLatin1String(path);
}

// Runs f and gives the text of the toolkit exception it throws, or a fixed text that matches no
// expected error.
QString MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QStringLiteral("(no error)");
}

// The test framework builds a new fixture for each test, so each has its own directory, removed
// with its contents afterwards.
class PictureTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

} // namespace

TEST_F(PictureTest, LoadsByExtensionInAnyCase)
{
    WriteFile(Path("PHOTO.BMP"), EncodeBmp(Pattern(100, 50)));
    WriteFile(Path("icon.Ico"), SmallIcon());
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };

    picture.LoadFromFile(Path("PHOTO.BMP"));
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(100, 50));
    EXPECT_EQ(changes, 1);

    picture.LoadFromFile(Path("icon.Ico"));
    ASSERT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);
    // The file holds 16x16 and 32x32 images; the larger one sets the picture's size.
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(32, 32));
    EXPECT_EQ(changes, 2);

    for (const char* name : {"wmf/valid/sun_negative_origin.wmf", "emf/valid/tiny_inch.emf"}) {
        // Keeps the extension in upper case, giving METAFILE.WMF and then METAFILE.EMF. The names
        // must differ because QFile::copy does not overwrite.
        const QString copy = Path("METAFILE") + QString::fromLatin1(name).right(4).toUpper();
        ASSERT_TRUE(QFile::copy(Sample(name), copy)) << name;
        picture.LoadFromFile(copy);
        EXPECT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr) << name;
    }
}

TEST_F(PictureTest, LoadErrorsKeepThePicture)
{
    WriteFile(Path("good.bmp"), EncodeBmp(Pattern(4, 4)));
    WriteFile(Path("bad.bmp"), "not a bitmap at all");
    // A good bitmap under the wrong extension: the name picks the reader, and the content is not
    // used to find another.
    WriteFile(Path("bad.ico"), EncodeBmp(Pattern(4, 4)));
    WriteFile(Path("bad.emf"), EncodeBmp(Pattern(4, 4)));
    WriteFile(Path("noext"), EncodeBmp(Pattern(4, 4)));
    WriteFile(Path("PHOTO.GIF"), "GIF89a");
    // A directory with a known extension gets past the name check and must fail at opening.
    QDir(dir.path()).mkdir(QStringLiteral("folder.bmp"));

    TPicture picture;
    picture.LoadFromFile(Path("good.bmp"));
    const TGraphic* before = picture.Graphic();
    int changes = 0;
    // Set after the good load, so that only changes made by the failing loads would be counted.
    picture.OnChange = [&] { ++changes; };

    struct TCase {
        const char* file;
        QString message;
    };
    const TCase cases[] = {
        {"bad.bmp", QStringLiteral("Bitmap image is not valid")},
        {"bad.ico", QStringLiteral("Icon image is not valid")},
        {"bad.emf", QStringLiteral("Metafile is not valid")},
        {"noext", QStringLiteral("Unknown picture file extension (.)")},
        {"PHOTO.GIF", QStringLiteral("Unknown picture file extension (.gif)")},
        {"missing.bmp", QStringLiteral("Cannot open file ") + Path("missing.bmp")},
        {"folder.bmp", QStringLiteral("Cannot open file ") + Path("folder.bmp")},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MessageOf([&] { picture.LoadFromFile(Path(c.file)); }), c.message) << c.file;
        // Compares the pointer, so even replacing the graphic with an equal copy would fail.
        EXPECT_EQ(picture.Graphic(), before) << c.file;
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(PictureTest, SavesInTheGraphicsOwnFormat)
{
    // A capture: 24-bit BI_RGB, same pixels back.
    TPicture picture;
    const QImage capture = Pattern(33, 17);
    picture.Take(std::make_unique<TBitmap>(capture));
    EXPECT_EQ(dynamic_cast<TBitmap*>(picture.Graphic())->Image().format(), QImage::Format_RGB32);
    picture.SaveToFile(Path("capture.wmf")); // the name does not change the format
    const QByteArray saved = ReadAll(Path("capture.wmf"));
    // Offset 28 is the bit count: 14 bytes of file header plus 14 into the info header. The
    // compression field follows at 30, where 0 means BI_RGB.
    EXPECT_EQ(qFromLittleEndian<quint16>(saved.constData() + 28), 24);
    EXPECT_EQ(qFromLittleEndian<quint32>(saved.constData() + 30), 0u);
    EXPECT_EQ(DecodeBmp(saved).image, capture);

    // An 8-bit paletted file keeps its depth and palette.
    QImage indexed(9, 5, QImage::Format_Indexed8);
    indexed.setColorTable({0xFF102030, 0xFF405060, 0xFF708090});
    // Uses each of the three indexes: (0, 0) is 0, (1, 0) is 1 and (2, 0) is 2.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            indexed.setPixel(x, y, uint((x + y) % 3));
    WriteFile(Path("pal.bmp"), EncodeBmp(indexed));
    picture.LoadFromFile(Path("pal.bmp"));
    picture.SaveToFile(Path("pal2.bmp"));
    const TDib back = DecodeBmp(ReadAll(Path("pal2.bmp")));
    EXPECT_EQ(back.bitCount, 8);
    // Three colours have to come back as three; a palette padded to 256 entries would not be
    // equal.
    EXPECT_EQ(back.palette, indexed.colorTable());
    EXPECT_EQ(back.image, indexed);

    // An icon is written back byte for byte, under any name.
    WriteFile(Path("i.ico"), SmallIcon());
    picture.LoadFromFile(Path("i.ico"));
    picture.SaveToFile(Path("i.bmp"));
    EXPECT_EQ(ReadAll(Path("i.bmp")), SmallIcon());

    // An empty picture creates no file.
    picture.Clear();
    // Saving without a graphic is not an error either: it returns without throwing.
    picture.SaveToFile(Path("empty.bmp"));
    EXPECT_FALSE(QFile::exists(Path("empty.bmp")));
}

// A capture bigger than the writer's pieces, saved whole and then over itself on a disk that
// fills up midway: the same bytes as the whole-buffer writer, and on failure the first file
// stays with nothing beside it.
TEST(PictureSaveBig, StreamedCaptureIsExactAndAFullDiskKeepsTheOldFile)
{
    // 16 MiB holds the first capture: rows of 1203 * 3 = 3609 bytes are padded to 3612, and 1601
    // of them make 5,782,812 bytes plus headers.
    snaptest::TSmallDisk disk(16 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("capture.bmp"));
    TPicture picture;
    const QImage capture = Pattern(1203, 1601); // 24-bit: 5.8 MB, odd width
    picture.Take(std::make_unique<TBitmap>(capture));
    picture.SaveToFile(path);
    const QByteArray first = ReadAll(path);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(first == EncodeBmp(capture));

    picture.Take(std::make_unique<TBitmap>(Pattern(1203, 1601, QImage::Format_RGB16)));
    // Leaves 3 MiB, or 3,145,728 bytes. Even at two bytes a pixel the new capture needs 2408 *
    // 1601 = 3,855,208, so the space runs out after writing can have begun.
    ASSERT_TRUE(disk.Fill(3 << 20));
    EXPECT_EQ(MessageOf([&] { picture.SaveToFile(path); }),
              QStringLiteral("Cannot create file ") + path);
    EXPECT_TRUE(ReadAll(path) == first);
    // The fill file is still there, so it is expected in the list; a temporary file left by the
    // save would be an extra name.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral(".fill"), QStringLiteral("capture.bmp")}));
}

TEST_F(PictureTest, ShortPaletteFileRoundTrips)
{
    const QString path = Sample("bmp/valid/v5_8bpp_short_palette.bmp");
    TPicture picture;
    picture.LoadFromFile(path);
    picture.SaveToFile(Path("out.bmp"));
    const TDib a = DecodeBmp(ReadAll(path));
    const TDib b = DecodeBmp(ReadAll(Path("out.bmp")));
    EXPECT_EQ(b.bitCount, 8);
    // The sample has fewer colours than 8 bits allow, and saving must not pad the palette to 256.
    EXPECT_EQ(b.palette.size(), 24);
    EXPECT_EQ(b.palette, a.palette);
    EXPECT_EQ(b.image, a.image);
}

TEST(PictureClipboard, BitmapRoundTripAndIconRefusal)
{
    TPicture picture;
    const QImage image = Pattern(21, 13);
    picture.Take(std::make_unique<TBitmap>(image));
    const std::unique_ptr<QMimeData> mime = PictureToMime(picture);
    EXPECT_TRUE(mime->hasImage());
    EXPECT_TRUE(ClipboardHasPicture(mime.get()));
    const std::unique_ptr<TGraphic> pasted = GraphicFromMime(mime.get());
    ASSERT_NE(dynamic_cast<TBitmap*>(pasted.get()), nullptr);
    // The pasted image may have another pixel format, and QImage equality would count that as a
    // difference.
    EXPECT_EQ(static_cast<TBitmap*>(pasted.get())->Image().convertToFormat(QImage::Format_RGB32),
              image);

    // The same picture as PNG and as BMP bytes, the way other programs offer it.
    for (const char* type : {"image/png", "image/bmp"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Dropping the six characters of "image/" leaves the format name for Qt's writer:
        // "image/png" becomes "PNG".
        image.save(&buffer, QByteArray(type).mid(6).toUpper().constData());
        QMimeData data;
        data.setData(QLatin1String(type), bytes);
        const std::unique_ptr<TGraphic> g = GraphicFromMime(&data);
        ASSERT_NE(g, nullptr) << type;
        EXPECT_EQ(static_cast<TBitmap*>(g.get())->Image().convertToFormat(QImage::Format_RGB32),
                  image)
            << type;
    }

    TPicture icon;
    auto ti = std::make_unique<TIcon>();
    ti->LoadFromBytes(SmallIcon());
    icon.Take(std::move(ti));
    EXPECT_EQ(MessageOf([&] { PictureToMime(icon); }),
              QStringLiteral("Clipboard does not support Icons"));

    TPicture empty;
    // An empty picture gives a valid object without formats, not a null pointer, so it can be used
    // without a check.
    EXPECT_TRUE(PictureToMime(empty)->formats().isEmpty());
}

TEST(PictureClipboard, FormatsInListedOrderAndBadData)
{
    // Text only: nothing to paste.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(ClipboardHasPicture(&text));
    EXPECT_EQ(GraphicFromMime(&text), nullptr);

    // A registered type and an image: whichever is listed first is taken.
    static int readerCalls = 0;
    RegisterMimeGraphicReader(QStringLiteral("image/x-test-meta"), [](const QByteArray&) {
        ++readerCalls;
        return std::unique_ptr<TGraphic>(
            std::make_unique<TBitmap>(QImage(3, 3, QImage::Format_RGB32)));
    });
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Pattern(5, 5).save(&buffer, "PNG");

    QMimeData metaFirst;
    metaFirst.setData(QStringLiteral("text/plain"), "x");
    metaFirst.setData(QStringLiteral("image/x-test-meta"), "meta");
    metaFirst.setData(QStringLiteral("image/png"), png);
    // The widths tell the sources apart: 3 comes from the registered reader, 5 from the PNG. The
    // text listed first is passed over.
    EXPECT_EQ(GraphicFromMime(&metaFirst)->Width(), 3);
    EXPECT_EQ(readerCalls, 1);

    QMimeData imageFirst;
    imageFirst.setData(QStringLiteral("image/png"), png);
    imageFirst.setData(QStringLiteral("image/x-test-meta"), "meta");
    EXPECT_EQ(GraphicFromMime(&imageFirst)->Width(), 5);
    // Still 1: the reader is not even called when the image comes first.
    EXPECT_EQ(readerCalls, 1);
    // Replaces the lambda with a null reader, so this test's reader does not stay registered for
    // the tests that follow.
    RegisterMimeGraphicReader(QStringLiteral("image/x-test-meta"), nullptr);

    // A metafile listed before an image is pasted as a metafile.
    QMimeData both;
    both.setData(QStringLiteral("image/x-emf"), ReadAll(Sample("emf/valid/tiny_inch.emf")));
    both.setData(QStringLiteral("image/png"), png);
    EXPECT_NE(dynamic_cast<TMetafile*>(GraphicFromMime(&both).get()), nullptr);

    // Data that does not decode, in the first picture format listed; a PNG whose text chunk
    // claims far more bytes than there are is refused before Qt's reader allocates them.
    QByteArray hugeChunk = png.left(png.size() - 12);
    // The last 12 bytes of a PNG are its empty IEND chunk, so the new chunk goes before them. Its
    // length field, 0x6F6E6F19, claims 1,869,508,377 bytes, while only 28 follow the type.
    hugeChunk += QByteArray::fromHex("6F6E6F19") + "tEXt" + QByteArray(16, 'x');
    hugeChunk += png.right(12);
    struct TBroken {
        const char* type;
        QByteArray data;
    };
    const TBroken brokenCases[] = {{"image/png", png.left(png.size() / 2)},
                                   {"image/png", hugeChunk},
                                   {"image/bmp", png},
                                   {"image/x-emf", png},
                                   {"image/jpeg", png.left(png.size() / 2)}};
    for (const auto& [type, data] : brokenCases) {
        QMimeData broken;
        broken.setData(QLatin1String(type), data);
        // Good PNG bytes are listed second, yet the error is still expected: a broken first format
        // is reported, not passed over.
        broken.setData(QStringLiteral("image/x-never-reached"), png);
        // The answer depends on the types offered, not on whether their data decodes, so a caller
        // must still expect the paste to throw.
        EXPECT_TRUE(ClipboardHasPicture(&broken)) << type;
        EXPECT_EQ(MessageOf([&] { GraphicFromMime(&broken); }),
                  QStringLiteral("Invalid clipboard format"))
            << type;
    }
}

TEST(PictureDraw, ScalesIntoTheRectangleAndKeepsTransparency)
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, 0xFFFF0000);
    two.setPixel(1, 0, 0xFF0000FF);
    TPicture picture;
    picture.Take(std::make_unique<TBitmap>(two));
    QImage canvas(8, 4, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the canvas before pixels
        // are read.
        QPainter p(&canvas);
        picture.Draw(p, QRect(0, 0, 8, 4));
    }
    // Each source pixel covers four columns, 0 to 3 and 4 to 7. The points tested lie away from
    // the seam between them.
    EXPECT_EQ(canvas.pixel(1, 3), 0xFFFF0000u);
    EXPECT_EQ(canvas.pixel(6, 0), 0xFF0000FFu);

    // The icon's masked pixels let the background through.
    TIcon icon;
    icon.LoadFromBytes(SmallIcon());
    canvas = QImage(32, 32, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        icon.Draw(p, QRect(0, 0, 32, 32));
    }
    // Even mask rows from the bottom are opaque; odd ones transparent at every other pixel.
    EXPECT_EQ(canvas.pixel(0, 31), 0xFF000000u);
    // Row 30 is the second from the bottom, where the mask is 0xAA; column 0 is transparent and
    // shows the white canvas.
    EXPECT_EQ(canvas.pixel(0, 30), 0xFFFFFFFFu);
    // The next column has a clear mask bit and colour index 0, so it is drawn black.
    EXPECT_EQ(canvas.pixel(1, 30), 0xFF000000u);
    // Column 3 is the first set bit of 0x11, so it has index 1, which is magenta.
    EXPECT_EQ(canvas.pixel(3, 31), 0xFFFF00FFu);
}

// Printing goes through a PDF; pictures must land there without lossy compression.
TEST(PictureDraw, PdfOutputIsLossless)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    TPicture picture;
    picture.Take(std::make_unique<TBitmap>(Pattern(64, 64)));
    {
        // The painter is declared after the writer and so is destroyed first; the PDF is finished
        // when the block ends, before it is read.
        QPdfWriter writer(pdf);
        QPainter p(&writer);
        picture.Draw(p, QRect(0, 0, picture.Width(), picture.Height()));
    }
    const QByteArray bytes = ReadAll(pdf);
    // A missing file also reads as empty and would pass the next check without proving anything.
    ASSERT_FALSE(bytes.isEmpty());
    // DCTDecode is the PDF filter name for JPEG data, so finding it would mean the picture was
    // stored with loss.
    EXPECT_FALSE(bytes.contains("/DCTDecode"));
}

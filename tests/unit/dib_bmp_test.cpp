// The DIB decoder and the BMP reader and writer: fixtures built here with known pixels, the
// sample files (tests/data/make_samples.py), truncations and hostile headers.

#include "formats/dib/Bmp.h"
#include "formats/dib/Dib.h"
#include "toolkit/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// ---- a BMP writer of the test's own, kept as plain as possible ----------------------------

void Le16(QByteArray& b, quint32 v)
{
    // The mask drops anything above 16 bits, so a caller may pass a wider value and get just its
    // low half, low byte first.
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void Le32(QByteArray& b, quint32 v)
{
    // Low half before high half keeps the whole value little-endian: 0x00010203 is appended as 03
    // 02 01 00.
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

// Describes the header and pixel layout of one test picture; the pixels and palette are passed
// separately. The tests fill it by position, so a new field belongs at the end, or the
// initialisers below shift their meaning.
struct TFixture {
    const char* name;
    // Also chooses the record shapes: 12 means 16-bit sizes and 3-byte palette entries, while
    // other values take the long header with 4-byte entries.
    int headerSize;
    int bits;
    quint32 compression;
    bool topDown = false;
    // In the order red, green, blue, alpha. They reach the file when headerSize is 52 or more, or
    // when masksAfterHeader is set; otherwise they are ignored.
    std::array<quint32, 4> masks{}; // written where the format keeps masks
    // Adds 12 or 16 bytes between header and palette, which BitsOffset has to count in the same
    // way as MakeDib.
    bool masksAfterHeader = false;  // 40-byte header + separate masks
};

constexpr int kW = 5; // odd: every depth needs row padding
constexpr int kH = 3;

// Raw pixel values, row 0 at the top: palette indices, packed 16/32-bit values or 0xRRGGBB.
using TRaw = std::array<std::array<quint32, kW>, kH>;

// Builds a DIB without the file header: header, optional masks, palette, then the padded rows. The
// palette is written exactly as given, whatever clrUsed says, so a test can make the two disagree
// on purpose.
QByteArray MakeDib(const TFixture& s, const TRaw& raw, const QVector<QRgb>& palette,
                   quint32 clrUsed = 0)
{
    QByteArray h;
    Le32(h, quint32(s.headerSize));
    // The 12-byte header has no room for compression, masks or clrUsed, so those settings have no
    // effect here. The height is written positive too, so topDown must stay false with this size.
    if (s.headerSize == 12) {
        Le16(h, kW);
        Le16(h, kH);
        Le16(h, 1);
        Le16(h, quint32(s.bits));
    } else {
        Le32(h, kW);
        // A negative height marks rows stored from the top down; -3 goes out as 0xFFFFFFFD, its
        // two's complement form.
        Le32(h, s.topDown ? quint32(-kH) : quint32(kH));
        Le16(h, 1);
        Le16(h, quint32(s.bits));
        Le32(h, s.compression);
        // The image size may be left at zero for uncompressed pixels. Run-length pictures need the
        // real length, so RunLengthStreams builds its header by hand.
        Le32(h, 0);
        Le32(h, 2835);
        Le32(h, 2835);
        Le32(h, clrUsed);
        Le32(h, 0);
        // The masks begin at offset 40, right behind the common fields. A 52-byte header has room
        // for three, and from 56 bytes on the alpha mask follows.
        if (s.headerSize >= 52)
            for (int i = 0; i < (s.headerSize >= 56 ? 4 : 3); ++i)
                Le32(h, s.masks[i]);
        // Zero-fills the rest of a longer header so that the palette starts at exactly headerSize.
        // With 124 bytes, 40 + 16 are written by now and 68 are added; with 40, nothing is.
        h.append(QByteArray(s.headerSize - h.size(), '\0'));
        // These masks lie outside headerSize, so they must come after the fill and before the
        // palette.
        if (s.masksAfterHeader)
            for (int i = 0; i < (s.compression == kBiAlphaBitfields ? 4 : 3); ++i)
                Le32(h, s.masks[i]);
    }
    // Palette entries are stored blue, green, red. The fourth byte of the long form is reserved
    // and written as zero, not as alpha.
    for (QRgb c : palette) {
        h.append(char(qBlue(c)));
        h.append(char(qGreen(c)));
        h.append(char(qRed(c)));
        if (s.headerSize != 12)
            h.append('\0');
    }
    // Here i counts rows in file order. Bottom-up storage starts with the last picture row, so i =
    // 0 takes raw[2].
    for (int i = 0; i < kH; ++i) {
        const auto& row = raw[s.topDown ? i : kH - 1 - i];
        QByteArray r;
        quint32 acc = 0;
        int accBits = 0;
        for (quint32 v : row) {
            if (s.bits < 8) {
                // Pixels are packed from the high end of each byte: 0, 15, 9, 10, 12 at 4 bits
                // become 0F 9A C0. A value must fit the depth, since its extra bits would run into
                // the pixel on its left.
                acc = (acc << s.bits) | v;
                accBits += s.bits;
                // Depths 1 and 4 divide 8, so the count lands on 8 exactly and a pixel is not
                // split over two bytes.
                if (accBits == 8) {
                    r.append(char(acc));
                    acc = 0;
                    accBits = 0;
                }
            } else if (s.bits == 8) {
                r.append(char(v));
            } else if (s.bits == 16) {
                Le16(r, v);
            } else if (s.bits == 24) {
                // Taking 0xRRGGBB from the low end gives the blue, green, red order of the file.
                r.append(char(v & 0xFF));
                r.append(char((v >> 8) & 0xFF));
                r.append(char((v >> 16) & 0xFF));
            } else {
                Le32(r, v);
            }
        }
        // A row that ends inside a byte is shifted up so its pixels keep the high bits: 1 0 1 0 1
        // at 1 bit is 0x15, moved by 3 to 0xA8.
        if (accBits)
            r.append(char(acc << (8 - accBits)));
        // Rows are padded to a multiple of four bytes. Five pixels at 24 bits take 15 bytes and
        // get one more; at 1 bit they take one byte and get three.
        while (r.size() % 4)
            r.append('\0');
        h += r;
    }
    return h;
}

// Puts the 14-byte file header in front. offBits counts from the start of the DIB, and the 14 is
// added here, so callers must not include it.
QByteArray WithFileHeader(const QByteArray& dib, qsizetype offBits)
{
    QByteArray f("BM");
    Le32(f, quint32(dib.size() + 14));
    Le32(f, 0);
    Le32(f, quint32(offBits + 14));
    return f + dib;
}

// Where the pixels start within what MakeDib returns. With a 40-byte header and 16 colours that is
// 40 + 64 = 104; with a 12-byte header it is 12 + 48 = 60. It has to change together with MakeDib.
qsizetype BitsOffset(const TFixture& s, qsizetype paletteEntries)
{
    qsizetype off = s.headerSize + paletteEntries * (s.headerSize == 12 ? 3 : 4);
    if (s.masksAfterHeader)
        off += s.compression == kBiAlphaBitfields ? 16 : 12;
    return off;
}

// Leaves clrUsed at zero, which stands for the full 2^bits colours. A shorter palette needs
// MakeDib and WithFileHeader called directly, with clrUsed set.
QByteArray MakeBmp(const TFixture& s, const TRaw& raw, const QVector<QRgb>& palette)
{
    return WithFileHeader(MakeDib(s, raw, palette), BitsOffset(s, palette.size()));
}

// Compares through pixel(), which resolves palette indices, so the same expected colours serve
// indexed and direct images.
void ExpectPixels(const QImage& image, const std::array<std::array<QRgb, kW>, kH>& expected,
                  const char* what)
{
    // The size is asserted first so the loops don't read outside a smaller image. A failure
    // returns from this helper alone; the calling test goes on.
    ASSERT_EQ(image.size(), QSize(kW, kH)) << what;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(image.pixel(x, y), expected[y][x]) << what << " at " << x << "," << y;
}

// True only for an EInvalidGraphic with exactly this message. Success or another text gives false,
// and an exception of another type passes through and fails the test.
bool Throws(const QByteArray& bytes, const char* message = "Bitmap image is not valid")
{
    try {
        DecodeBmp(bytes);
    } catch (const EInvalidGraphic& e) {
        return e.Message == QLatin1String(message);
    }
    return false;
}

// Entries carry alpha 0xFF because they are compared directly with decoded pixels; MakeDib leaves
// that alpha out of the file.
const QVector<QRgb> kPal16 = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

QString Sample(const QString& path)
{
    return QStringLiteral(SNAP_SAMPLES_DIR "/") + path;
}

// A file that cannot be opened gives an empty array rather than an error.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList SampleFiles(const QString& folder, const QString& pattern)
{
    QDir dir(Sample(folder));
    QStringList out;
    for (const QString& f : dir.entryList({pattern}, QDir::Files, QDir::Name))
        out << dir.filePath(f);
    return out;
}

// Premultiplied, so pixels that are fully transparent compare equal whatever their colour.
void ExpectSamePicture(const QImage& got, const QImage& want, const QString& what)
{
    ASSERT_FALSE(want.isNull()) << what.toStdString();
    ASSERT_EQ(got.size(), want.size()) << what.toStdString();
    const QImage a = got.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = want.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int wrong = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && ++wrong <= 3)
                ADD_FAILURE() << what.toStdString() << " at " << x << "," << y << ": " << std::hex
                              << a.pixel(x, y) << " instead of " << b.pixel(x, y);
    EXPECT_EQ(wrong, 0) << what.toStdString();
}

} // namespace

// Every header size, depth and compression against pixels known in advance.
TEST(DibDecode, HeaderSizesDepthsAndCompressions)
{
    // Palette fixtures: indices, palette colour as expected.
    const TRaw idx1 = {{{1, 0, 1, 0, 1}, {0, 0, 1, 1, 0}, {1, 1, 1, 1, 0}}};
    // Fifteen different indices, so a swapped nibble, pixel or row shows up as a wrong colour.
    const TRaw idx4 = {{{0, 15, 9, 10, 12}, {1, 2, 3, 4, 5}, {14, 13, 11, 8, 7}}};
    const QVector<QRgb> pal2 = {0xFF102030, 0xFFF0E0D0};

    std::vector<TFixture> paletted = {
        {"core 1", 12, 1, kBiRgb},           {"core 4", 12, 4, kBiRgb},  {"core 8", 12, 8, kBiRgb},
        {"info 1", 40, 1, kBiRgb},           {"info 4", 40, 4, kBiRgb},  {"info 8", 40, 8, kBiRgb},
        {"info 8 top", 40, 8, kBiRgb, true}, {"os2v2 4", 64, 4, kBiRgb}, {"v4 8", 108, 8, kBiRgb},
        {"v5 4 top", 124, 4, kBiRgb, true},
    };
    for (const TFixture& s : paletted) {
        const bool one = s.bits == 1;
        QVector<QRgb> pal = one ? pal2 : kPal16;
        if (s.bits == 8 && s.headerSize == 12)
            pal.resize(256, 0xFF000000); // core headers always carry the full palette
        const TRaw& raw = one ? idx1 : idx4;
        QByteArray bmp;
        if (s.bits == 8 && s.headerSize != 12) {
            // a short palette: clrUsed 16 of 256
            bmp = WithFileHeader(MakeDib(s, raw, pal, 16), BitsOffset(s, 16));
        } else if (s.bits == 4 && s.headerSize == 12) {
            bmp = MakeBmp(s, raw, pal);
        } else {
            bmp = MakeBmp(s, raw, pal);
        }
        const TDib dib = DecodeBmp(bmp);
        std::array<std::array<QRgb, kW>, kH> want{};
        // Looks the indices up in the palette by hand, giving the expected colours without help
        // from the decoder.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                want[y][x] = pal[int(raw[y][x])];
        ExpectPixels(dib.image, want, s.name);
        EXPECT_EQ(dib.bitCount, s.bits) << s.name;
        // 1, 4 and 8 bits are all unpacked to one byte per pixel; the original depth survives in
        // bitCount alone.
        EXPECT_EQ(dib.image.format(), QImage::Format_Indexed8) << s.name;
        // The 8-bit fixtures with a long header declare 16 colours and must report 16, not 256.
        // The others report the full palette for their depth.
        EXPECT_EQ(dib.palette.size(), s.bits == 8 && s.headerSize != 12 ? 16 : pal.size())
            << s.name;
    }

    // True colour: 0xRRGGBB values written at 24/32 bits.
    const TRaw rgb = {{{0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF},
                       {0x123456, 0x808080, 0x010203, 0xFEFDFC, 0x7F007F},
                       {0xABCDEF, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x0F0F0F}}};
    // The raw values have a zero top byte, while decoded opaque pixels carry 0xFF there.
    std::array<std::array<QRgb, kW>, kH> opaque{};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            opaque[y][x] = 0xFF000000u | rgb[y][x];
    const std::array<quint32, 4> std32 = {0xFF0000, 0xFF00, 0xFF, 0};
    std::vector<TFixture> direct = {
        {"core 24", 12, 24, kBiRgb},
        {"info 24", 40, 24, kBiRgb},
        {"info 24 top", 40, 24, kBiRgb, true},
        {"info 32", 40, 32, kBiRgb},
        {"info 32 fields", 40, 32, kBiBitfields, false, std32, true},
        {"v2 32 fields", 52, 32, kBiBitfields, false, std32},
        {"v5 32 top", 124, 32, kBiRgb, true},
    };
    for (const TFixture& s : direct) {
        const TDib dib = DecodeBmp(MakeBmp(s, rgb, {}));
        ExpectPixels(dib.image, opaque, s.name);
        // The 32-bit fixtures have a zero fourth byte throughout. It must not be taken as alpha,
        // or the picture would become fully transparent.
        EXPECT_FALSE(dib.image.hasAlphaChannel()) << s.name;
    }
}

// 16-bit pixels widen exactly: full scale stays 255, the high bits are repeated below.
TEST(DibDecode, SixteenBitExpansion)
{
    const std::array<quint32, 4> m565 = {0xF800, 0x07E0, 0x001F, 0};
    const std::array<quint32, 4> m5551 = {0x7C00, 0x03E0, 0x001F, 0x8000};
    const std::array<quint32, 4> m4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    struct TCase {
        TFixture fixture;
        std::array<quint32, kW> in;
        std::array<QRgb, kW> out;
    };
    // Worked values: 0x4000 in 555 has red 16, and (16 << 3) | (16 >> 2) is 132, or 0x84. 0x0400
    // in 565 has green 32, and (32 << 2) | (32 >> 4) is 130, or 0x82. A 4-bit channel repeats its
    // digit, so 0x1234 turns into 0x11223344. With an alpha mask, 0x7FFF gives 0x00FFFFFF: a
    // transparent pixel keeps its colour.
    const TCase cases[] = {
        {{"555 BI_RGB", 40, 16, kBiRgb},
         {0x7FFF, 0x0000, 0x4000, 0x0001, 0x03E0},
         {0xFFFFFFFF, 0xFF000000, 0xFF840000, 0xFF000008, 0xFF00FF00}},
        {{"565 info+masks", 40, 16, kBiBitfields, false, m565, true},
         {0xFFFF, 0x0000, 0x8000, 0x0400, 0x001F},
         {0xFFFFFFFF, 0xFF000000, 0xFF840000, 0xFF008200, 0xFF0000FF}},
        {{"565 v2", 52, 16, kBiBitfields, false, m565},
         {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821},
         {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF080408}},
        {{"5551 v3", 56, 16, kBiBitfields, false, m5551},
         {0xFFFF, 0x7FFF, 0x8000, 0xFC00, 0x0000},
         {0xFFFFFFFF, 0x00FFFFFF, 0xFF000000, 0xFFFF0000, 0x00000000}},
        {{"4444 alphabitfields", 40, 16, kBiAlphaBitfields, false, m4444, true},
         {0xFFFF, 0x8F00, 0x1234, 0xF000, 0x0FFF},
         {0xFFFFFFFF, 0x88FF0000, 0x11223344, 0xFF000000, 0x00FFFFFF}},
    };
    // The same five pixels fill all three rows, so these cases test the widening of values and not
    // the order of rows.
    for (const TCase& c : cases) {
        TRaw raw;
        std::array<std::array<QRgb, kW>, kH> want;
        for (int y = 0; y < kH; ++y) {
            raw[y] = c.in;
            want[y] = c.out;
        }
        const TDib dib = DecodeBmp(MakeBmp(c.fixture, raw, {}));
        ExpectPixels(dib.image, want, c.fixture.name);
    }
}

TEST(DibDecode, RunLengthStreams)
{
    // 5x3 RLE8, bottom row first: a run, an absolute run with padding, a delta, end of line,
    // end of bitmap. Skipped pixels are index 0.
    const QByteArray rle8 = QByteArray::fromHex("0301"       // run of 3 of index 1
                                                "0003020400" // absolute 2 4 0, the 0 off the row
                                                "00"         // pad to a word
                                                "0000"       // end of line
                                                "00020201"   // delta 2 right, 1 up
                                                "0205"       // run of 2 of index 5
                                                "0001");     // end of bitmap
    QVector<QRgb> pal = kPal16;
    // Written field by field because MakeDib stores plain rows and a zero image size. The 40 bytes
    // here and 16 palette entries make h 104 bytes long, which is also the offset of the stream.
    QByteArray h;
    Le32(h, 40);
    Le32(h, kW);
    Le32(h, kH);
    Le16(h, 1);
    Le16(h, 8);
    Le32(h, kBiRle8);
    Le32(h, quint32(rle8.size()));
    Le32(h, 0);
    Le32(h, 0);
    Le32(h, 16);
    Le32(h, 0);
    // Clearing the alpha and writing low byte first gives blue, green, red and a zero reserved
    // byte.
    for (QRgb c : pal)
        Le32(h, c & 0xFFFFFF);
    // The stream traced: the run fills x 0 to 2 of the bottom row, and the absolute run puts 2 and
    // 4 at x 3 and 4 and loses its third pixel past the edge. End of line moves to x 0 of the
    // middle row, the delta from there to x 2 of the top row, where two pixels of 5 follow. The
    // middle row is never written and stays index 0.
    TDib dib = DecodeBmp(WithFileHeader(h + rle8, h.size()));
    const QRgb k = pal[0];
    ExpectPixels(
        dib.image,
        {{{k, k, pal[5], pal[5], k}, {k, k, k, k, k}, {pal[1], pal[1], pal[1], pal[2], pal[4]}}},
        "rle8");

    // RLE4: run of 5 alternating 0xAB nibbles, end of line, absolute 3 nibbles (2 bytes, even),
    // end of line, end of bitmap; the top row stays 0.
    const QByteArray rle4 = QByteArray::fromHex("05AB"
                                                "0000"
                                                "0003CDE0"
                                                "0000"
                                                "0001");
    QByteArray h4 = h;
    // Offsets 14 and 16 within the DIB are the bit count and the compression. The header and the
    // 16 colours are otherwise reused from the RLE8 case.
    qToLittleEndian<quint16>(4, reinterpret_cast<uchar*>(h4.data()) + 14);
    qToLittleEndian<quint32>(kBiRle4, reinterpret_cast<uchar*>(h4.data()) + 16);
    dib = DecodeBmp(WithFileHeader(h4 + rle4, h4.size()));
    ExpectPixels(dib.image,
                 {{{k, k, k, k, k},
                   {pal[12], pal[13], pal[14], k, k},
                   {pal[10], pal[11], pal[10], pal[11], pal[10]}}},
                 "rle4");

    // The stream must reach its end code.
    EXPECT_TRUE(Throws(WithFileHeader(h + rle8.left(rle8.size() - 2), h.size())));
    // An absolute run that runs past the data.
    EXPECT_TRUE(Throws(WithFileHeader(h + QByteArray::fromHex("0008010203"), h.size())));
}

// The two-block entry point used for metafile records: header/palette and bits apart.
TEST(DibDecode, SeparateHeaderAndBits)
{
    const TRaw raw = {{{1, 0, 1, 0, 1}, {0, 0, 1, 1, 0}, {1, 1, 1, 1, 0}}};
    const TFixture s{"info 1", 40, 1, kBiRgb};
    const QVector<QRgb> pal = {0xFF000000, 0xFFFFFFFF};
    const QByteArray dib = MakeDib(s, raw, pal);
    const auto* p = reinterpret_cast<const uchar*>(dib.constData());
    // The pixels start at 48: a 40-byte header and two 4-byte colours.
    const QByteArray bits = dib.mid(48);
    const TDib a = DecodeDib(p, 48, reinterpret_cast<const uchar*>(bits.constData()), bits.size());
    // Given as one block, the position of the pixels has to be worked out from the header and
    // palette; the result must match the call with separate blocks.
    const TDib b = DecodeDib(p, dib.size());
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.image.pixel(0, 0), 0xFFFFFFFFu);
    // Three rows of four bytes need 12, so 11 is short by a single byte.
    EXPECT_THROW(DecodeDib(p, 48, reinterpret_cast<const uchar*>(bits.constData()), 11),
                 EInvalidGraphic);
}

// Headers that must be refused, each for one reason; the picture size ones before any
// allocation (the data is a few bytes).
TEST(DibDecode, RefusesBadHeaders)
{
    const TRaw raw{};
    const QByteArray good = MakeBmp({"info 24", 40, 24, kBiRgb}, raw, {});
    // The unpatched file must decode, or the refusals below would prove nothing about the patched
    // fields.
    ASSERT_NO_THROW(DecodeBmp(good));
    struct TPatch {
        const char* name;
        int offset; // into the file
        int bytes;
        quint32 value;
    };
    // Offsets count from the start of the file, so fields of the DIB header lie 14 further on:
    // width at 18, height at 22, planes at 26, bit count at 28, compression at 30. The pixel
    // offset at 10 belongs to the file header.
    const TPatch patches[] = {
        {"signature", 0, 2, 0x4142},
        {"offBits past the end", 10, 4, 0x10000},
        {"offBits inside the header", 10, 4, 20},
        {"header size 20", 14, 4, 20},
        {"header size huge", 14, 4, 0x7FFFFFFF},
        {"width 0", 18, 4, 0},
        {"width negative", 18, 4, quint32(-5)},
        {"height 0", 22, 4, 0},
        {"height 1509949441", 22, 4, 1509949441},
        {"width 40000", 18, 4, 40000},
        {"planes 2", 26, 2, 2},
        {"bits 2", 28, 2, 2},
        {"bits 0", 28, 2, 0},
        {"compression JPEG", 30, 4, 4},
        {"compression PNG", 30, 4, 5},
        {"compression huge", 30, 4, 0x98FFFFFF},
        {"RLE8 at 24 bits", 30, 4, kBiRle8},
        {"bitfields at 24 bits", 30, 4, kBiBitfields},
    };
    for (const TPatch& p : patches) {
        QByteArray bad = good;
        auto* d = reinterpret_cast<uchar*>(bad.data()) + p.offset;
        // Signature, planes and bit count are 16 bits wide. Writing four bytes there would also
        // change the next field and give the file a second reason to be refused.
        if (p.bytes == 2)
            qToLittleEndian(quint16(p.value), d);
        else
            qToLittleEndian(p.value, d);
        EXPECT_TRUE(Throws(bad)) << p.name;
    }

    // The hostile size of a known bug report: 1 x 1509949441 at 1 bit, and a big RLE picture
    // with a tiny stream, both refused outright.
    QByteArray hostile = MakeBmp({"info 1", 40, 1, kBiRgb}, raw, {0xFF000000, 0xFFFFFFFF});
    // At four bytes a row this height asks for 6039797764 bytes, more than 32 bits can hold.
    // Computed in 32 bits it would wrap to 1744830468, so the size check needs wider arithmetic.
    qToLittleEndian<quint32>(1, reinterpret_cast<uchar*>(hostile.data()) + 18);
    qToLittleEndian<quint32>(1509949441, reinterpret_cast<uchar*>(hostile.data()) + 22);
    EXPECT_TRUE(Throws(hostile));
    QByteArray bigRle = MakeBmp({"info 8", 40, 8, kBiRgb}, raw, kPal16);
    qToLittleEndian<quint32>(16384, reinterpret_cast<uchar*>(bigRle.data()) + 18);
    qToLittleEndian<quint32>(16384, reinterpret_cast<uchar*>(bigRle.data()) + 22);
    qToLittleEndian<quint32>(kBiRle8, reinterpret_cast<uchar*>(bigRle.data()) + 30);
    EXPECT_TRUE(Throws(bigRle));

    // Masks that overlap the pixel size or each other, are not contiguous, or are all zero.
    const std::array<std::array<quint32, 4>, 4> badMasks = {{{0xF8000, 0x07E0, 0x001F, 0},
                                                             {0xF801, 0x07E0, 0x001E, 0},
                                                             {0, 0, 0, 0},
                                                             {0, 0x0F00, 0x00F0, 0x0030}}};
    // kBiAlphaBitfields makes MakeDib write all four masks; with three, the alpha mask 0x0030 that
    // overlaps blue in the last set would not be in the file.
    for (const auto& m : badMasks)
        EXPECT_TRUE(Throws(MakeBmp({"565", 40, 16, kBiAlphaBitfields, false, m, true}, raw, {})));

    // clrUsed above 2^bits, and a palette that runs out of an icon-style packed DIB.
    EXPECT_TRUE(Throws(WithFileHeader(MakeDib({"4", 40, 4, kBiRgb}, raw, kPal16, 17), 40 + 64)));
    // With clrUsed zero, 8 bits call for 256 colours or 1024 bytes, but the whole block is 40 + 64
    // + 24 = 128 bytes.
    const QByteArray packed = MakeDib({"8", 40, 8, kBiRgb}, raw, kPal16, 0);
    EXPECT_THROW(DecodeDib(reinterpret_cast<const uchar*>(packed.constData()), packed.size()),
                 EInvalidGraphic);
}

// Cutting a file anywhere gives the error, never a partial picture.
TEST(DibDecode, TruncatedFixturesFail)
{
    const TRaw raw = {{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}};
    const std::vector<QByteArray> files = {
        MakeBmp({"4", 40, 4, kBiRgb}, raw, kPal16),
        MakeBmp({"core 24", 12, 24, kBiRgb}, raw, {}),
        MakeBmp({"v5 32", 124, 32, kBiRgb}, raw, {}),
    };
    for (const QByteArray& f : files) {
        // The complete file has to decode, so that each failure below is due to the cut alone.
        ASSERT_NO_THROW(DecodeBmp(f));
        // Runs from the empty file to one byte short. These files end in row padding or in the
        // last pixel, so even a missing padding byte counts as truncation.
        for (qsizetype n = 0; n < f.size(); ++n)
            EXPECT_TRUE(Throws(f.left(n))) << "cut at " << n << " of " << f.size();
    }
}

TEST(DibDecode, QuirksThatStillLoad)
{
    // Index 40 lies outside the 16 colours declared below but is a valid 8-bit value, so the file
    // itself is well formed.
    const TRaw raw = {{{0, 1, 2, 3, 40}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}}};
    // An index beyond the short palette shows black; the reserved palette byte is ignored.
    TDib dib = DecodeBmp(WithFileHeader(MakeDib({"8", 40, 8, kBiRgb}, raw, kPal16, 16), 40 + 64));
    EXPECT_EQ(dib.image.pixel(4, 0), 0xFF000000u);
    // The stored fourth byte is zero, yet the colour comes back with alpha 0xFF.
    EXPECT_EQ(dib.image.pixel(1, 0), kPal16[1]);

    // A bitfields alpha channel that is zero throughout is taken as opaque.
    const std::array<quint32, 4> argb = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    // Only the first row is given; the other two are zero-initialised.
    const TRaw rgb = {{{0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF}}};
    dib = DecodeBmp(MakeBmp({"v4 32", 108, 32, kBiBitfields, false, argb}, rgb, {}));
    EXPECT_EQ(dib.image.pixel(0, 0), 0xFF112233u);
    EXPECT_FALSE(dib.image.hasAlphaChannel());

    // bfSize that disagrees with the file, and trailing bytes, are both fine.
    QByteArray f = MakeBmp({"24", 40, 24, kBiRgb}, rgb, {});
    // Offset 2 is the file size field. The value is far larger than the data, so a decoder that
    // relied on it would refuse the file.
    qToLittleEndian<quint32>(12345678, reinterpret_cast<uchar*>(f.data()) + 2);
    f.append("trailing");
    EXPECT_EQ(DecodeBmp(f).image.pixel(4, 0), 0xFFDDEEFFu);
}

// ---- the writer ----------------------------------------------------------------------------

TEST(BmpWrite, CaptureIs24BitAndDecodesToSamePixels)
{
    // Widths about the decoder's eight- and four-pixel steps, each byte of a row distinct.
    for (const int width : {1, 3, 4, 7, 8, 9, 12, 15, 16, 17, 41}) {
        SCOPED_TRACE(width);
        // In row 0, pixel x holds 3x, 3x + 1 and 3x + 2, so a byte that is shifted, swapped or
        // taken from a neighbour changes the result.
        QImage noise(width, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                noise.setPixel(x, y,
                               qRgb((x * 3 + y * 7) & 0xFF, (x * 3 + 1) & 0xFF, (x * 3 + 2) ^ y));
        const TDib back = DecodeBmp(EncodeBmp(noise));
        // QImage equality includes the format, so this also demands that an opaque 24-bit file
        // decodes to RGB32.
        EXPECT_EQ(back.image, noise);
    }
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB16}) {
        QImage capture(7, 5, format);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                capture.setPixel(x, y, qRgb(x * 36, y * 60, (x * y * 17) & 0xFF));
        const QByteArray bmp = EncodeBmp(capture);
        // Offsets 28, 30 and 2 are the bit count, the compression and the file size, read from the
        // bytes so the check does not depend on the decoder.
        EXPECT_EQ(qFromLittleEndian<quint16>(bmp.constData() + 28), 24);
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 30), kBiRgb);
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 2), quint32(bmp.size()));
        const TDib back = DecodeBmp(bmp);
        // The expected side is converted from the stored capture. What RGB16 loses is lost at
        // setPixel, before writing, so the file must add no further change.
        EXPECT_EQ(back.image, capture.convertToFormat(QImage::Format_RGB32));
        // Qt's own reader agrees on the file we write.
        EXPECT_EQ(QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32), back.image);
    }
}

// Large pictures are packed and converted in bands of rows on several threads: every row lands
// in its own place, bottom-up and top-down, at a width off the eight- and four-pixel steps.
TEST(BmpWrite, LargePictureDecodesRowForRowInBothOrders)
{
    const int width = 1601, height = 1203; // several bands
    QImage noise(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(y & 0xFF, (y >> 8) ^ (x & 0xFF), (x * 7 + y) & 0xFF);
    }
    const QByteArray bottomUp = EncodeBmp(noise);
    EXPECT_EQ(DecodeBmp(bottomUp).image, noise);
    // Packed in bands as well: Qt's own reader agrees, and so do the streamed pieces.
    EXPECT_EQ(QImage::fromData(bottomUp, "BMP").convertToFormat(QImage::Format_RGB32), noise);
    QByteArray streamed;
    ASSERT_TRUE(StreamBmp(noise, TBmpLayout(), [&](const uchar* data, qsizetype size) {
        streamed.append(reinterpret_cast<const char*>(data), size);
        return true;
    }));
    EXPECT_TRUE(streamed == bottomUp);

    // The same rows top-down: a negative height and the rows in the other order.
    const int offset = int(qFromLittleEndian<quint32>(bottomUp.constData() + 10));
    const qsizetype stride = (qsizetype(width) * 24 + 31) / 32 * 4;
    QByteArray topDown = bottomUp.left(offset);
    qToLittleEndian<qint32>(-height, topDown.data() + 22);
    for (int row = height - 1; row >= 0; --row)
        topDown += bottomUp.mid(offset + stride * row, stride);
    EXPECT_EQ(DecodeBmp(topDown).image, noise);
}

// Each file is decoded, written with the layout taken from that result, and decoded again.
// Comparing the two decoded forms lets the header size differ while depth, colours and pixels may
// not.
TEST(BmpWrite, KeepsDepthPaletteAndAlpha)
{
    const TRaw idx = {{{0, 1, 1, 0, 1}, {1, 1, 0, 0, 0}, {0, 0, 0, 1, 1}}};
    const TRaw idx4 = {{{0, 15, 9, 10, 12}, {1, 2, 3, 4, 5}, {14, 13, 11, 8, 7}}};
    const std::array<quint32, 4> m565 = {0xF800, 0x07E0, 0x001F, 0};
    const std::array<quint32, 4> m5551 = {0x7C00, 0x03E0, 0x001F, 0x8000};
    const TRaw px16 = {{{0xFFFF, 0x8000, 0x0400, 0x001F, 0x1234}}};
    const std::vector<QByteArray> files = {
        MakeBmp({"1", 40, 1, kBiRgb}, idx, {0xFF203040, 0xFFFFEEDD}),
        MakeBmp({"4", 12, 4, kBiRgb}, idx4, kPal16),
        WithFileHeader(MakeDib({"8", 40, 8, kBiRgb}, idx4, kPal16, 16), 40 + 64),
        MakeBmp({"565", 40, 16, kBiBitfields, false, m565, true}, px16, {}),
        MakeBmp({"5551", 56, 16, kBiBitfields, false, m5551}, px16, {}),
    };
    for (const QByteArray& f : files) {
        const TDib a = DecodeBmp(f);
        // Without the layout, the depth would be picked from the image alone, as in the captures
        // above that go out at 24 bits.
        const QByteArray out = EncodeBmp(a.image, LayoutOf(a));
        const TDib b = DecodeBmp(out);
        EXPECT_EQ(b.bitCount, a.bitCount);
        // The 8-bit file declares 16 colours, so the writer must store that count and not fill the
        // palette up to 256.
        EXPECT_EQ(b.palette, a.palette);
        EXPECT_EQ(b.image, a.image);
        if (a.bitCount == 16) {
            EXPECT_EQ(b.masks, a.masks);
        }
    }

    // An image with alpha goes out as 32-bit bitfields with its alpha kept.
    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 20, 30, 128));
    // Fully transparent red: its colour must survive, which it would not if the pixels were
    // premultiplied on the way.
    argb.setPixel(0, 0, qRgba(255, 0, 0, 0));
    const QByteArray out = EncodeBmp(argb);
    EXPECT_EQ(qFromLittleEndian<quint16>(out.constData() + 28), 32);
    EXPECT_EQ(qFromLittleEndian<quint32>(out.constData() + 30), kBiBitfields);
    EXPECT_EQ(DecodeBmp(out).image, argb);

    // A 32-bit file without alpha is written with an opaque fourth byte.
    const TDib opaque32 = DecodeBmp(MakeBmp({"32", 40, 32, kBiRgb}, px16, {}));
    ASSERT_FALSE(opaque32.image.hasAlphaChannel());
    const QByteArray out32 = EncodeBmp(opaque32.image, LayoutOf(opaque32));
    EXPECT_EQ(qFromLittleEndian<quint16>(out32.constData() + 28), 32);
    // Offset 10 holds the start of the pixels, and the first pixel's fourth byte is three further
    // on. It was zero in the source file.
    EXPECT_EQ(uchar(out32.at(qFromLittleEndian<quint32>(out32.constData() + 10) + 3)), 0xFF);
}

TEST(BmpWrite, IndicesBeyondTheDepthGoOutAsEightBit)
{
    // A 4-bit picture whose pixels were changed to an index of 200: kept, at 8 bits.
    const TDib a = DecodeBmp(MakeBmp({"4", 40, 4, kBiRgb}, {{{0, 15, 9}, {1, 2, 3}}}, kPal16));
    QImage edited = a.image;
    QVector<QRgb> table = edited.colorTable();
    // The new entries share one colour that is not in kPal16, so the pixel at index 200 can be
    // told apart after the round trip.
    table.resize(256, qRgb(1, 2, 3));
    // The larger table must be set before setPixel, because QImage refuses an index outside the
    // current colour table.
    edited.setColorTable(table);
    edited.setPixel(2, 1, 200);
    // The layout still asks for 4 bits, which hold indices up to 15. The writer has to widen the
    // file instead of cutting 200 down.
    const TDib b = DecodeBmp(EncodeBmp(edited, LayoutOf(a)));
    EXPECT_EQ(b.bitCount, 8);
    EXPECT_EQ(b.image.pixel(2, 1), qRgb(1, 2, 3));
    EXPECT_EQ(b.image.pixel(1, 0), edited.pixel(1, 0));
    // The unedited image with the same layout stays at 4 bits, so it is the pixel values that
    // cause the change of depth.
    EXPECT_EQ(DecodeBmp(EncodeBmp(a.image, LayoutOf(a))).bitCount, 4);
}

TEST(BmpWrite, HugeRunLengthFileSavesAtItsOwnDepth)
{
    // 160 bytes claiming 15686 x 6913 at 4 bits (the fuzzer's input): saved once through, at
    // 4 bits, and read back the same.
    QFile f(QStringLiteral(SNAP_SOURCE_DIR "/fuzz/regressions/bmp_fuzz/rle4-15686x6913-save"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TDib a = DecodeBmp(f.readAll());
    ASSERT_EQ(a.image.size(), QSize(15686, 6913));
    const QByteArray out = EncodeBmp(a.image, LayoutOf(a));
    // At 4 bits a row takes 7844 bytes and the picture about 54 MB; at 8 bits the file would be
    // twice that.
    EXPECT_EQ(qFromLittleEndian<quint16>(out.constData() + 28), 4);
    const TDib b = DecodeBmp(out);
    // A few rows stand for the whole picture, the last one among them. The compare covers 15686
    // bytes, one per pixel, and leaves out the scan line padding, whose content is not defined.
    for (int y : {0, 6912, 6912 - 3})
        EXPECT_EQ(std::memcmp(a.image.constScanLine(y), b.image.constScanLine(y), 15686), 0) << y;
}

// Every depth's rows streamed through a small buffer, so most pictures span several pieces and
// end in a short one: the bytes are exactly those of the whole-buffer writer.
TEST(BmpWrite, StreamedBytesAreTheWholeFilesBytes)
{
    // Pseudo-random pixels seeded from the size, so a case gives the same picture on each run.
    // Alpha is random as well until convertToFormat drops or keeps it for the target format.
    auto noise = [](int w, int h, QImage::Format format) {
        QImage image(w, h, QImage::Format_ARGB32);
        quint32 n = quint32(w * 131 + h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The unsigned product wraps modulo 2^32, which is well defined and intended here.
                n = n * 1664525u + 1013904223u;
                image.setPixel(x, y, n);
            }
        return image.convertToFormat(format);
    };
    // colours limits the indices in use, while the table has 256 entries in each case. With 200,
    // the 9 x 19 picture reaches index 114, beyond what 4 bits can hold.
    auto indexed = [](int w, int h, int colours) {
        QImage image(w, h, QImage::Format_Indexed8);
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, 255 - i, i * 7));
        image.setColorTable(table);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, uint((x * 3 + y * 5) % colours));
        return image;
    };
    // Sets the depth and masks and leaves the other fields of TBmpLayout at their defaults. The
    // rows that pass {} set no depth and leave the choice to the writer.
    auto depth = [](int bitCount, std::array<quint32, 4> masks = {}) {
        TBmpLayout layout;
        layout.bitCount = bitCount;
        layout.masks = masks;
        return layout;
    };
    const TBmpLayout as16 = depth(16, {0xF800, 0x07E0, 0x001F, 0});
    const TBmpLayout as16a = depth(16, {0x7C00, 0x03E0, 0x001F, 0x8000});
    struct Row {
        const char* name;
        QImage image;
        TBmpLayout layout;
        // Buffer size in bytes handed to StreamBmp. It may be smaller than one row: the one-column
        // case passes 1 for rows of 4 bytes.
        qsizetype piece;
    };
    const Row rows[] = {
        {"24-bit, odd width", noise(7, 45, QImage::Format_RGB32), {}, 64},
        {"24-bit, width of four", noise(16, 9, QImage::Format_RGB32), {}, 100},
        {"24-bit, one column, a row a piece", noise(1, 300, QImage::Format_RGB32), {}, 1},
        {"24-bit from 16-bit pixels", noise(13, 31, QImage::Format_RGB16), {}, 256},
        {"24-bit in one piece", noise(5, 3, QImage::Format_RGB32), {}, 1 << 20},
        {"32-bit with alpha (V5)", noise(11, 23, QImage::Format_ARGB32), {}, 200},
        {"32-bit without alpha", noise(3, 17, QImage::Format_RGB32), depth(32), 50},
        {"16-bit 565, odd width", noise(9, 40, QImage::Format_RGB32), as16, 77},
        {"16-bit 1555 with alpha", noise(10, 21, QImage::Format_ARGB32), as16a, 64},
        {"8-bit", indexed(13, 37, 256), depth(8), 40},
        {"4-bit", indexed(9, 19, 16), depth(4), 8},
        {"4-bit with an index beyond it", indexed(9, 19, 200), depth(4), 8},
        {"1-bit", indexed(33, 20, 2), depth(1), 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray streamed;
        int pieces = 0;
        const bool done = StreamBmp(
            r.image, r.layout,
            [&](const uchar* data, qsizetype size) {
                // The bytes are copied during the call and the pointer is not kept, so the sink
                // does not depend on how long the buffer lives.
                streamed.append(reinterpret_cast<const char*>(data), size);
                ++pieces;
                return true;
            },
            r.piece);
        EXPECT_TRUE(done);
        const QByteArray whole = EncodeBmp(r.image, r.layout);
        EXPECT_EQ(streamed.size(), whole.size());
        EXPECT_TRUE(streamed == whole);
        if (r.layout.bitCount >= 8 || r.layout.bitCount == 0) {
            // Offset 34 is the image size in the header. Divided by the height it gives the padded
            // row length, whatever depth the writer chose.
            const qsizetype stride =
                (qFromLittleEndian<quint32>(whole.constData() + 34)) / quint32(r.image.height());
            // More than two calls are expected exactly when the pixel data exceeds the buffer. 7 x
            // 45 at 24 bits is 24 * 45 = 1080 bytes against 64, so many; 5 x 3 with a buffer of 1
            // << 20 may take two at most.
            EXPECT_EQ(pieces > 2, stride * r.image.height() > r.piece);
        }
    }
}

TEST(BmpWrite, StreamStopsWhenTheSinkDoes)
{
    // Rows of 8 pixels take 24 bytes without padding, 2400 in total, so the buffer of 240 holds
    // ten rows and a full run would need many more calls than two.
    QImage image(8, 100, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    int calls = 0;
    // The sink accepts the first piece and declines the second. StreamBmp must then return false
    // and not call it again.
    EXPECT_FALSE(StreamBmp(
        image, {}, [&](const uchar*, qsizetype) { return ++calls < 2; }, 24 * 10));
    EXPECT_EQ(calls, 2);
    // A picture the format cannot hold is refused before anything is handed out.
    EXPECT_THROW(StreamBmp(
                     QImage(), {}, [&](const uchar*, qsizetype) { return ++calls > 0; }, 64),
                 EInvalidGraphic);
    // The counter is unchanged, which shows that the null image threw before the sink was reached.
    EXPECT_EQ(calls, 2);
}

// ---- the sample files --------------------------------------------------------------------

TEST(BmpSamples, ValidFilesDecodeToTheirPictures)
{
    const QStringList files = SampleFiles(QStringLiteral("bmp/valid"), QStringLiteral("*.bmp"));
    ASSERT_GE(files.size(), 20);
    for (const QString& path : files) {
        const QByteArray bytes = ReadAll(path);
        TDib dib;
        ASSERT_NO_THROW(dib = DecodeBmp(bytes)) << path.toStdString();
        // The picture the generator meant, worked out apart from the decoder.
        const QString name = QFileInfo(path).completeBaseName();
        ExpectSamePicture(dib.image, QImage(Sample("bmp/expected/" + name + ".png")), name);
        // Where Qt's reader is known to read a file right, it is an independent reference (it
        // leaves the pixels a run-length stream skips unset).
        const bool qtRight = (dib.bitCount <= 8 || dib.bitCount == 24 ||
                              (dib.bitCount == 32 && dib.compression == kBiRgb)) &&
                             !name.endsWith(QLatin1String("_skips"));
        if (qtRight) {
            QImage ref = QImage::fromData(bytes, "BMP");
            ASSERT_FALSE(ref.isNull()) << path.toStdString();
            EXPECT_EQ(dib.image.convertToFormat(QImage::Format_RGB32),
                      ref.convertToFormat(QImage::Format_RGB32))
                << path.toStdString();
        }
    }
}

TEST(BmpSamples, SamePictureInTwoLayouts)
{
    const TDib top = DecodeBmp(ReadAll(Sample("bmp/valid/info32_topdown_alpha.bmp")));
    const TDib v5 = DecodeBmp(ReadAll(Sample("bmp/valid/v5_bitfields32_rgba_order.bmp")));
    EXPECT_EQ(top.image.size(), QSize(16, 12));
    // The BI_RGB file's fourth byte is its alpha; transparent pixels may differ in colour.
    EXPECT_TRUE(top.image.hasAlphaChannel());
    EXPECT_EQ(top.image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              v5.image.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    // A 32-bit BI_RGB file whose fourth byte is zero throughout is opaque.
    const TDib opaque = DecodeBmp(ReadAll(Sample("bmp/valid/info32_bi_rgb_opaque.bmp")));
    EXPECT_FALSE(opaque.image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(opaque.image.pixel(0, 0)), 255);

    // 16-bit files keep full scale: their brightest pixel is white.
    const TDib w = DecodeBmp(ReadAll(Sample("bmp/valid/v5_rgb555.bmp")));
    QRgb brightest = 0;
    for (int y = 0; y < w.image.height(); ++y)
        for (int x = 0; x < w.image.width(); ++x)
            brightest = qMax(brightest, w.image.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(brightest, 0xFFFFFFu);
}

TEST(BmpSamples, MalformedFilesAndTruncationsFail)
{
    const QStringList malformed = SampleFiles(QStringLiteral("bmp/malformed"), QStringLiteral("*"));
    ASSERT_GE(malformed.size(), 6);
    for (const QString& path : malformed)
        EXPECT_TRUE(Throws(ReadAll(path))) << path.toStdString();

    const QStringList valid = SampleFiles(QStringLiteral("bmp/valid"), QStringLiteral("*.bmp"));
    ASSERT_FALSE(valid.isEmpty());
    for (const QString& path : valid) {
        const QByteArray bytes = ReadAll(path);
        // Every length up to the end of the header block, then a spread of lengths through the
        // bits; uncompressed files may carry trailing bytes, so cut inside the pixel data only.
        const qsizetype needed = [&] {
            const TDib d = DecodeBmp(bytes);
            if (d.compression == kBiRle4 || d.compression == kBiRle8)
                return bytes.size();
            const quint32 off = qFromLittleEndian<quint32>(bytes.constData() + 10);
            const qint64 stride = ((qint64(d.image.width()) * d.bitCount + 31) / 32) * 4;
            return qsizetype(off + stride * d.image.height());
        }();
        for (qsizetype n = 0; n < needed; n += (n < 200 ? 1 : qMax<qsizetype>(1, needed / 97)))
            EXPECT_TRUE(Throws(bytes.left(n))) << path.toStdString() << " cut at " << n;
        EXPECT_TRUE(Throws(bytes.left(needed - 1))) << path.toStdString();
    }
}

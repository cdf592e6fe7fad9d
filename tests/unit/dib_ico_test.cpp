// Icon and cursor files: entries of every kind, masks, the entry drawn, damaged files.

#include "formats/dib/Dib.h"
#include "formats/dib/Ico.h"
#include "toolkit/core/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// Appends the low 16 bits of v, low byte first, whatever the host's byte order. Higher bits are
// dropped, so Le32 can pass it half a value at a time.
void Le16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void Le32(QByteArray& b, quint32 v)
{
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

// An icon entry's DIB: colour rows then AND mask rows, both bottom-up. pixel(x, y) gives the
// raw value (index, or 0xAARRGGBB at 24/32 bits); masked(x, y) the AND bit.
template <typename P, typename M>
QByteArray IconDib(int w, int h, int bits, const QVector<QRgb>& palette, P pixel, M masked,
                   bool withMask = true)
{
    QByteArray d;
    Le32(d, 40);
    Le32(d, quint32(w));
    // The height field counts colour and mask rows together, so h = 4 is stored as 8. It stays
    // doubled when withMask is false, and the mask rows are then simply absent.
    Le32(d, quint32(2 * h));
    Le16(d, 1);
    Le16(d, quint32(bits));
    Le32(d, 0);
    Le32(d, 0);
    Le32(d, 0);
    Le32(d, 0);
    // The colour count is written out, so a palette may be shorter than the depth allows: four
    // colours at 8 bits are followed at once by the pixel rows.
    Le32(d, quint32(palette.size()));
    Le32(d, 0);
    // Masking off the alpha leaves 0x00RRGGBB, which Le32 lays down as blue, green, red, zero, the
    // byte order of a DIB palette.
    for (QRgb c : palette)
        Le32(d, c & 0xFFFFFF);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row;
        quint32 acc = 0;
        int n = 0;
        for (int x = 0; x < w; ++x) {
            const quint32 v = pixel(x, y);
            if (bits < 8) {
                // The leftmost pixel ends up in the highest bits of the byte. At 4 bits, the
                // indices 1 then 2 give 0x12, and the byte is flushed when n reaches 8.
                acc = (acc << bits) | v;
                if ((n += bits) == 8) {
                    row.append(char(acc));
                    acc = 0;
                    n = 0;
                }
            } else if (bits == 8) {
                row.append(char(v));
            } else if (bits == 24) {
                // The bytes go out blue, green, red: 0x123456 becomes 56 34 12.
                row.append(char(v));
                row.append(char(v >> 8));
                row.append(char(v >> 16));
            } else {
                Le32(row, v);
            }
        }
        // A last byte that is only partly filled is shifted up to the high end. Five 1-bit pixels
        // of value 1 give acc = 0x1F and n = 5, so 0xF8 is stored.
        if (n)
            row.append(char(acc << (8 - n)));
        // DIB rows are padded to four bytes: five 24-bit pixels take 15 bytes and one byte of
        // padding.
        while (row.size() % 4)
            row.append('\0');
        d += row;
    }
    if (withMask) {
        for (int y = h - 1; y >= 0; --y) {
            // Mask rows hold one bit a pixel, rounded up to whole 32-bit words: w = 5 needs 4
            // bytes and w = 33 needs 8. Pixel 0 is the top bit, so x = 1 sets 0x40.
            QByteArray row((w + 31) / 32 * 4, '\0');
            for (int x = 0; x < w; ++x)
                if (masked(x, y))
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            d += row;
        }
    }
    return d;
}

// One of these belongs to the entry at the same position in MakeIco's list. Entries past the end
// of the dir list use the defaults, and bits is ignored for cursors.
struct TDirOverride {
    int width = -1, height = -1, bits = -1; // what the directory claims, -1: zeros
};

QByteArray MakeIco(const QVector<QByteArray>& entries, int type = 1,
                   const QVector<TDirOverride>& dir = {})
{
    QByteArray f;
    Le16(f, 0);
    Le16(f, quint32(type));
    Le16(f, quint32(entries.size()));
    // Picture data starts after the 6-byte header and 16 bytes for each directory entry, so with
    // two entries the first picture lies at 38. The offset then grows by each picture's length, in
    // the order the pictures are appended below.
    quint32 offset = 6 + 16 * quint32(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const TDirOverride o = i < dir.size() ? dir[i] : TDirOverride{};
        f.append(char(o.width < 0 ? 0 : o.width));
        f.append(char(o.height < 0 ? 0 : o.height));
        f.append('\0');
        f.append('\0');
        // In a cursor these two fields hold the hotspot, here 3 and 5, instead of the planes and
        // bit count an icon has there.
        Le16(f, type == 2 ? 3 : 1);
        Le16(f, type == 2 ? 5 : quint32(qMax(o.bits, 0)));
        Le32(f, quint32(entries[i].size()));
        Le32(f, offset);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray& e : entries)
        f += e;
    return f;
}

QByteArray Png(const QImage& image)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

// True only for EInvalidGraphic with exactly this message. A decode that succeeds or a different
// text gives false, and an exception of another type escapes and fails the test.
bool Invalid(const QByteArray& bytes)
{
    try {
        DecodeIcon(bytes);
    } catch (const EInvalidGraphic& e) {
        return e.Message == QLatin1String("Icon image is not valid");
    }
    return false;
}

auto None = [](int, int) { return false; };
// Hides the pixels whose coordinates have an odd sum, so (1, 0) is transparent and (0, 0) stays
// visible. The colour check on pixel (0, 0) depends on that.
auto Checker = [](int x, int y) { return (x + y) % 2 == 1; };

// The sample files of tests/data/make_samples.py.
QString Sample(const QString& path)
{
    // The macro must expand to a string literal, because it is joined to "/" at compile time.
    return QStringLiteral(SNAP_SAMPLES_DIR "/") + path;
}

// A file that cannot be opened gives an empty array, the same as a file with no content.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Full paths in name order. A missing folder gives an empty list, which is why callers assert a
// least number of files before they loop.
QStringList SampleFiles(const QString& folder)
{
    QDir dir(Sample(folder));
    QStringList out;
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name))
        out << dir.filePath(f);
    return out;
}

} // namespace

// The mask makes pixels transparent at every depth; an entry with alpha of its own keeps it.
TEST(IcoDecode, MasksAtEveryDepth)
{
    const QVector<QRgb> pal2 = {0xFF000000, 0xFFFFFFFF};
    const QVector<QRgb> pal16 = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    struct TCase {
        const char* name;
        QByteArray dib;
        QRgb opaque; // the colour of pixel (0, 0), never masked
    };
    // With five pixels to a row, the 1-bit and 4-bit rows end in a partly filled byte and the
    // 8-bit and 24-bit rows need padding. Unequal sides also make swapped axes show.
    const int w = 5, h = 4;
    const TCase cases[] = {
        {"1",
         IconDib(
             w, h, 1, pal2, [](int, int) { return 1u; }, Checker),
         0xFFFFFFFF},
        {"4",
         IconDib(
             w, h, 4, pal16, [](int, int) { return 2u; }, Checker),
         0xFF00FF00},
        {"8",
         IconDib(
             w, h, 8, pal16, [](int, int) { return 3u; }, Checker),
         0xFF0000FF},
        {"24",
         IconDib(
             w, h, 24, {}, [](int, int) { return 0x123456u; }, Checker),
         0xFF123456},
        // 32-bit with an alpha channel of zero: the mask decides.
        {"32 no alpha",
         IconDib(
             w, h, 32, {}, [](int, int) { return 0x00ABCDEFu; }, Checker),
         0xFFABCDEF},
    };
    for (const TCase& c : cases) {
        const TIconFile file = DecodeIcon(MakeIco({c.dib}));
        ASSERT_EQ(file.entries.size(), 1) << c.name;
        const QImage& img = file.entries[0].image;
        ASSERT_EQ(img.size(), QSize(w, h)) << c.name;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(qAlpha(img.pixel(x, y)), Checker(x, y) ? 0 : 255)
                    << c.name << " at " << x << "," << y;
        // The depths below 32 bits store no alpha, and the 32-bit case stores zero, yet the
        // visible pixel must come out with alpha 255.
        EXPECT_EQ(img.pixel(0, 0), c.opaque) << c.name;
    }

    // Real alpha wins over the mask, and a 32-bit entry may leave the mask out.
    const auto alpha = [](int x, int) { return quint32(x * 60) << 24 | 0x102030u; };
    for (bool withMask : {true, false}) {
        const TIconFile file =
            DecodeIcon(MakeIco({IconDib(w, h, 32, {}, alpha, Checker, withMask)}));
        const QImage& img = file.entries[0].image;
        // In row 1 the mask covers x = 0, 2 and 4, so alpha 120 at x = 2 shows that the mask is
        // ignored. At x = 0 the expected value is 0x00102030: the colour is kept even under zero
        // alpha.
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(img.pixel(x, 1), (quint32(x * 60) << 24) | 0x102030u);
    }
    // Other depths need their mask.
    EXPECT_TRUE(Invalid(MakeIco({IconDib(w, h, 24, {}, alpha, None, false)})));
}

TEST(IcoDecode, ChoosesTheEntryDrawn)
{
    struct TCase {
        const char* name;
        std::vector<std::pair<QSize, int>> entries; // size, bit count
        int chosen;
    };
    // Size is weighed before depth: 48x48 at 8 bits beats 64x64 at 32 bits, being closer to 32x32.
    // Depth decides only among equals, as in the second case. 64x24 does not count as larger
    // because its height is below 32.
    const TCase cases[] = {
        {"the 32x32 one", {{{16, 16}, 32}, {{32, 32}, 8}, {{48, 48}, 32}}, 1},
        {"deepest 32x32", {{{32, 32}, 4}, {{32, 32}, 32}, {{32, 32}, 8}}, 1},
        {"closest larger", {{{16, 16}, 32}, {{64, 64}, 32}, {{48, 48}, 8}, {{256, 256}, 32}}, 2},
        {"larger needs both sides", {{{64, 24}, 32}, {{40, 40}, 4}}, 1},
        {"else the largest", {{{16, 16}, 32}, {{24, 24}, 4}, {{23, 42}, 8}}, 2},
        {"one entry", {{{23, 42}, 24}}, 0},
    };
    for (const TCase& c : cases) {
        QVector<TIconEntry> entries;
        for (const auto& [size, bits] : c.entries) {
            TIconEntry e;
            // The pixels are left unset; only the size and the bit count are given to the choice.
            e.image = QImage(size, QImage::Format_ARGB32);
            e.bitCount = bits;
            entries.append(e);
        }
        EXPECT_EQ(ChooseIconEntry(entries), c.chosen) << c.name;
    }
}

// The directory's size and depth are hints only; PNG entries decode; cursors load too.
TEST(IcoDecode, EntriesDecideOverTheDirectory)
{
    const QVector<QRgb> pal = {0xFF000000, 0xFF00FF00};
    const QByteArray small = IconDib(
        16, 16, 4, pal, [](int, int) { return 1u; }, None);
    QImage pngImage(32, 32, QImage::Format_ARGB32);
    pngImage.fill(qRgba(1, 2, 3, 200));
    // The directory claims 64x64 at 8 bits for a picture that is 16x16 at 4 bits, and zeros for
    // the PNG.
    const QByteArray ico = MakeIco({small, Png(pngImage)}, 1, {{64, 64, 8}, {0, 0, 0}});
    const TIconFile file = DecodeIcon(ico);
    ASSERT_EQ(file.entries.size(), 2);
    EXPECT_EQ(file.entries[0].image.size(), QSize(16, 16));
    EXPECT_EQ(file.entries[0].bitCount, 4);
    EXPECT_TRUE(file.entries[1].png);
    // Going by the directory, the sizes would be 64x64 and 256x256, as a zero byte stands for 256,
    // and entry 0 would be the closest larger. The real sizes are 16x16 and 32x32, so entry 1 is
    // drawn.
    EXPECT_EQ(file.chosen, 1);
    EXPECT_EQ(file.entries[1].image.pixel(5, 5), qRgba(1, 2, 3, 200));

    const TIconFile cursor = DecodeIcon(MakeIco({small}, 2));
    EXPECT_EQ(cursor.type, 2);
    EXPECT_EQ(cursor.entries[0].image.size(), QSize(16, 16));
}

TEST(IcoDecode, DamagedFilesFail)
{
    const QVector<QRgb> pal = {0xFF000000, 0xFF00FF00};
    const QByteArray entry = IconDib(
        8, 8, 1, pal, [](int x, int) { return quint32(x & 1); }, None);
    const QByteArray good = MakeIco({entry, entry});
    // The undamaged file has to load first, or the failures below would prove nothing about the
    // damage.
    ASSERT_NO_THROW(DecodeIcon(good));
    // Each 112-byte picture follows a 38-byte header and directory, 262 bytes in all. Every
    // shorter prefix must fail, the empty one included.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_TRUE(Invalid(good.left(n))) << "cut at " << n;

    // Returns a copy of the good file with 2 or 4 bytes overwritten in little-endian order, so
    // each check starts from an undamaged file. An entry's length is at 8 and its offset at 12
    // within its 16 directory bytes; the planes field is 12 bytes into a picture's own header.
    auto patched = [&](int offset, quint32 value, int bytes) {
        QByteArray b = good;
        if (bytes == 2)
            qToLittleEndian(quint16(value), reinterpret_cast<uchar*>(b.data()) + offset);
        else
            qToLittleEndian(value, reinterpret_cast<uchar*>(b.data()) + offset);
        return b;
    };
    EXPECT_TRUE(Invalid(patched(0, 1, 2))) << "reserved";
    EXPECT_TRUE(Invalid(patched(2, 3, 2))) << "type 3";
    EXPECT_TRUE(Invalid(patched(4, 0, 2))) << "no entries";
    // 79 entries would need 6 + 16 * 79 = 1270 bytes of directory, far more than the 262 in the
    // file.
    EXPECT_TRUE(Invalid(patched(4, 79, 2))) << "directory longer than the file";
    EXPECT_TRUE(Invalid(patched(6 + 12, 0x7FFFFFFF, 4))) << "offset far out";
    // The first picture starts at 38, and 38 + 0xFFFFFFF0 wraps to 22 in 32 bits. A bounds check
    // on a 32-bit sum would accept this entry.
    EXPECT_TRUE(Invalid(patched(6 + 8, 0xFFFFFFF0, 4))) << "length far out";
    EXPECT_TRUE(Invalid(patched(6 + 16 + 8, 0, 4))) << "second entry empty";
    // A damaged second entry spoils the file even though the first would be drawn.
    EXPECT_TRUE(Invalid(patched(int(38 + entry.size() + 12), 7, 2))) << "second entry planes";

    // A PNG entry whose header promises a picture too large for an icon.
    QByteArray png = Png(QImage(4, 4, QImage::Format_ARGB32));
    // The width is at byte 16 of a PNG, after the 8-byte signature and the length and type of the
    // IHDR chunk. It is big-endian, unlike the icon's own fields.
    qToBigEndian<quint32>(60000, reinterpret_cast<uchar*>(png.data()) + 16);
    EXPECT_TRUE(Invalid(MakeIco({png})));
    // The signature and IHDR take 33 bytes, so the cut at 40 falls inside the next chunk. The
    // directory gives the shortened length, so only the PNG itself is damaged.
    EXPECT_TRUE(Invalid(MakeIco({Png(QImage(4, 4, QImage::Format_ARGB32)).left(40)})));

    // Thousands of directory entries sharing one large picture's bytes: refused, not decoded
    // thousands of times.
    const QByteArray big = Png(QImage(2048, 2048, QImage::Format_ARGB32));
    // The directory is built by hand because MakeIco stores separate bytes for every entry. Here
    // all 3000 entries point to offset 48006. One picture decodes to 16 MiB, so decoding each
    // would take about 47 GiB.
    QByteArray shared;
    const int count = 3000;
    Le16(shared, 0);
    Le16(shared, 1);
    Le16(shared, count);
    for (int i = 0; i < count; ++i) {
        shared.append(QByteArray(8, '\0'));
        Le32(shared, quint32(big.size()));
        Le32(shared, 6 + 16 * count);
    }
    EXPECT_TRUE(Invalid(shared + big));
}

TEST(IcoSamples, FilesDecodeAsDocumented)
{
    struct TCase {
        const char* path;
        int entries;
        QSize drawn;
        int bitCount; // of the entry drawn
    };
    const TCase cases[] = {
        {"ico/valid/two_4bpp_dir_bits0.ico", 2, {32, 32}, 4},
        {"ico/valid/cursor_1bpp_hotspot_16_23.cur", 1, {32, 32}, 1},
        {"ico/valid/one_16_1bpp.ico", 1, {16, 16}, 1},
        {"ico/valid/odd_23x42_24bpp_mask.ico", 1, {23, 42}, 24},
        {"ico/valid/frame_32_24bpp_mask_624.ico", 1, {32, 32}, 24},
        {"ico/valid/six_with_png256.ico", 6, {32, 32}, 8},
        {"ico/valid/nine_three_depths.ico", 9, {32, 32}, 32},
        {"ico/valid/eighteen_entries.ico", 18, {32, 32}, 32},
        // its small entry is 32x24, not larger than 32x32: the 256x256 PNG is the closest larger
        {"ico/valid/png256_and_32x24.ico", 2, {256, 256}, 32},
        {"ico/valid/cursor_32x24_32bpp_hotspot_3_5.cur", 1, {32, 24}, 32},
        // the directory says 256x256; the PNG inside is 32x32, and that is what counts
        {"ico/odd/png_dir_says_256.ico", 1, {32, 32}, 32},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        TIconFile file;
        // The assignment is inside the assertion, so a decode that throws ends the test before the
        // empty file is examined.
        ASSERT_NO_THROW(file = DecodeIcon(ReadAll(Sample(QLatin1String(c.path)))));
        EXPECT_EQ(file.type, QByteArray(c.path).endsWith(".cur") ? 2 : 1);
        ASSERT_EQ(file.entries.size(), c.entries);
        const TIconEntry& drawn = file.entries[file.chosen];
        EXPECT_EQ(drawn.image.size(), c.drawn);
        EXPECT_EQ(drawn.bitCount, c.bitCount);
        // Entries of one size differ in their pixels too: the picture meant, mask and all.
        const QImage want(
            Sample("ico/expected/" + QFileInfo(QLatin1String(c.path)).completeBaseName() + ".png"));
        // A missing expected picture loads as a null image of size 0x0 and is caught here.
        ASSERT_EQ(want.size(), c.drawn);
        // Premultiplying turns every fully transparent pixel into zero, so colours hidden under
        // the mask may differ without failing the comparison.
        EXPECT_EQ(drawn.image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  want.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // The 24-bit icon's AND mask clears the frame outside its centred 20x20 square.
    const TIconFile masked = DecodeIcon(ReadAll(Sample("ico/valid/frame_32_24bpp_mask_624.ico")));
    const QImage& img = masked.entries[masked.chosen].image;
    int transparent = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            transparent += qAlpha(img.pixel(x, y)) == 0;
    EXPECT_EQ(transparent, 32 * 32 - 20 * 20);

    // Cut anywhere before the end of the last entry's data, a valid file is damaged.
    const QStringList valid = SampleFiles(QStringLiteral("ico/valid"));
    ASSERT_GE(valid.size(), 10);
    for (const QString& path : valid) {
        const QByteArray bytes = ReadAll(path);
        // The end is the largest offset plus length over all entries, since the directory need not
        // list pictures in file order. Bytes after it belong to no entry, so losing them is not
        // tested.
        qsizetype end = 0;
        const int count = qFromLittleEndian<quint16>(bytes.constData() + 4);
        for (int i = 0; i < count; ++i) {
            const char* e = bytes.constData() + 6 + 16 * i;
            end = qMax<qsizetype>(end, qFromLittleEndian<quint32>(e + 12) +
                                           qFromLittleEndian<quint32>(e + 8));
        }
        // Every cut below 300 bytes is tried, then one in steps of end / 61: with end = 6100 the
        // step is 100.
        for (qsizetype n = 0; n < end; n += (n < 300 ? 1 : qMax<qsizetype>(1, end / 61)))
            EXPECT_TRUE(Invalid(bytes.left(n))) << path.toStdString() << " cut at " << n;
        // The steps above can jump over the last position, so the loss of the final byte is
        // checked separately.
        EXPECT_TRUE(Invalid(bytes.left(end - 1))) << path.toStdString();
    }

    const QStringList malformed = SampleFiles(QStringLiteral("ico/malformed"));
    // Without a least number, an empty or missing folder would let the loop pass with nothing
    // tested.
    ASSERT_GE(malformed.size(), 5);
    for (const QString& path : malformed)
        EXPECT_TRUE(Invalid(ReadAll(path))) << path.toStdString();
}

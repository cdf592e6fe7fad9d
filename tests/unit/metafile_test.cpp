// Metafiles: parsing, natural size, drawing, format conversion and clipboard data.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include "formats/graphics/Metafile.h"
#include "toolkit/core/Exceptions.h"

using snap::TMetafile;

namespace {

// The sample files of tests/data/make_samples.py.
QString Sample(const QString& rel)
{
    return QStringLiteral(SNAP_SAMPLES_DIR "/") + rel;
}

// A file that cannot be opened comes back as an empty array, so a missing sample shows up later,
// as bytes that Load refuses or as a failed isEmpty check.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TMetafile Load(const QByteArray& bytes)
{
    TMetafile m;
    m.LoadFromBytes(bytes);
    return m;
}

// The image is filled white because QImage leaves its pixels uninitialised and InkPixels counts
// whatever is not pure white. The picture is stretched to the given size, so callers choose one
// with the proportions they want to compare.
QImage Render(const TMetafile& m, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    m.Draw(p, QRect(QPoint(0, 0), size));
    return img;
}

int InkPixels(const QImage& img)
{
    int n = 0;
    // The comparison yields 0 or 1, so n grows by one for each pixel that is not exactly white,
    // antialiased edges included.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

// Share of pixels whose colour differs by more than a little.
double Difference(const QImage& a, const QImage& b)
{
    // The three channel differences are added up before the comparison, and the sum must pass 96.
    // A pixel 40 off in each channel gives 120 and counts; one 30 off in each gives 90 and does
    // not, which lets slight antialiasing differences through. Both images must have the same
    // size, since b is read at a's coordinates.
    int diff = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            diff += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                        std::abs(qBlue(p) - qBlue(q)) >
                    96;
        }
    return double(diff) / (a.width() * a.height());
}

// Shrinks but never enlarges, keeping the proportions. The 12047 x 15591 poster becomes 231 x 300,
// while a 96 x 48 picture stays as it is. This keeps Render from allocating a full-size image for
// large samples.
QSize Fit(QSize s, int side = 300)
{
    if (s.width() > side || s.height() > side)
        s.scale(side, side, Qt::KeepAspectRatio);
    return s;
}

// Passes on EInvalidGraphic with this exact message. Other exception types are not caught here, so
// they escape and fail the calling test.
void ExpectInvalid(const QByteArray& bytes, const char* what)
{
    try {
        Load(bytes);
        ADD_FAILURE() << what << ": accepted";
    } catch (const snap::EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Metafile is not valid")) << what;
    }
}

// ---- hand-assembled files

void Put32(QByteArray& b, qsizetype at, quint32 v)
{
    // Writes the low byte first whatever the host's byte order: 0x464D4520 is stored as 20 45 4D
    // 46. The four bytes must already exist in the array, which is why Add32 appends zeros before
    // calling this.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Put16(QByteArray& b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void Add32(QByteArray& b, quint32 v)
{
    b.append(4, '\0');
    Put32(b, b.size() - 4, v);
}
void Add16(QByteArray& b, quint16 v)
{
    b.append(2, '\0');
    Put16(b, b.size() - 2, v);
}

// The size field counts bytes and includes the eight of type and size, so a record with one
// parameter is 12 bytes long. Signed values have to be cast to quint32 by the caller.
QByteArray EmfRecord(quint32 type, std::initializer_list<quint32> params)
{
    QByteArray r;
    Add32(r, type);
    Add32(r, quint32(8 + 4 * params.size()));
    for (quint32 p : params)
        Add32(r, p);
    return r;
}

// An EMF of 1000 x 1000 reference pixels (100 mm square at 10 pixels per mm).
QByteArray Emf(const QByteArray& body, quint16 nHandles = 2, qint32 frameRight = 10000)
{
    // The 88-byte header is laid out in order, which fixes the offsets the tests patch: signature
    // at 40, file size at 48, first body record at 88. The frame is in hundredths of a millimetre,
    // so 10000 is 100 mm.
    QByteArray h;
    Add32(h, 1);
    Add32(h, 88);
    for (quint32 v : {0u, 0u, 999u, 999u})
        Add32(h, v);
    for (qint32 v : {0, 0, frameRight, 10000})
        Add32(h, quint32(v));
    Add32(h, 0x464D4520);
    Add32(h, 0x10000);
    Add32(h, 0); // size, set below
    Add32(h, 0);
    Add16(h, nHandles);
    Add16(h, 0);
    Add32(h, 0);
    Add32(h, 0);
    Add32(h, 0);
    for (quint32 v : {1000u, 1000u, 100u, 100u})
        Add32(h, v);
    // The EOF record is 20 bytes, three parameters after type and size, and its last word repeats
    // that length. BrokenStructureIsNotValid chops exactly these 20 bytes to get a file without an
    // end.
    QByteArray all = h + body + EmfRecord(14, {0, 16, 20});
    // The total is known only once the body and EOF are in place, so the field at 48 is filled
    // last.
    Put32(all, 48, quint32(all.size()));
    return all;
}

// Unlike EMF, the size counts 16-bit words: two for the size itself, one for the function, then
// the parameters. A rectangle with four parameters is 7 words, or 14 bytes. Parameters are stored
// in reverse, so a rectangle reads bottom, right, top, left.
QByteArray WmfRecord(quint16 function, std::initializer_list<quint16> params)
{
    QByteArray r;
    Add32(r, quint32(3 + params.size()));
    Add16(r, function);
    for (quint16 p : params)
        Add16(r, p);
    return r;
}

// A placeable WMF, box 0,0 - 1440,720 at 1440 units per inch.
QByteArray Wmf(const QByteArray& body, quint32 key = 0x9AC6CDD7u, bool goodSum = true)
{
    // The placeable header takes 22 bytes: key, handle, box, units per inch, a reserved field and
    // the checksum. The standard 18-byte header follows, so body records begin at byte 40.
    QByteArray p;
    Add32(p, key);
    Add16(p, 0);
    for (quint16 v : {0, 0, 1440, 720})
        Add16(p, v);
    Add16(p, 1440);
    Add32(p, 0);
    // The checksum is the XOR of the ten 16-bit words before it. It is computed over whatever key
    // was passed, so a file with a bad key still has a matching sum and is wrong in the key alone.
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= quint16(quint8(p[2 * i]) | (quint8(p[2 * i + 1]) << 8));
    // Flipping one bit is enough to make the stored sum differ from the computed one.
    Add16(p, goodSum ? sum : quint16(sum ^ 1));
    QByteArray rest = body + WmfRecord(0, {});
    QByteArray h;
    Add16(h, 1);
    Add16(h, 9);
    Add16(h, 0x300);
    // File size in words, covering this header and all records but not the placeable header in
    // front.
    Add32(h, quint32((18 + rest.size()) / 2));
    Add16(h, 2);
    Add32(h, 16);
    Add16(h, 0);
    return p + h + rest;
}

// Creates a solid brush as object 1, selects it and draws a rectangle. Colours keep red in the low
// byte, so 0x0000FF is red. Index 1 needs a handle count of at least 2, the default of Emf(); a
// count of 1 or 0 makes the same body invalid.
const QByteArray KRedBox =
    EmfRecord(39, {1, 0, 0x0000FF, 0}) + EmfRecord(37, {1}) + EmfRecord(43, {100, 100, 500, 500});

} // namespace

// ---- sample files

struct TSampleCase {
    // Width and height are the expected natural size in pixels; draws is false for a sample that
    // must load but leave the image blank.
    const char* file;
    int width, height;
    bool draws;
};

class MetafileSamples : public ::testing::TestWithParam<TSampleCase> {};

TEST_P(MetafileSamples, OpensAtItsNaturalSizeAndDraws)
{
    const TSampleCase c = GetParam();
    const TMetafile m = Load(ReadAll(Sample(QString::fromLatin1(c.file))));
    EXPECT_EQ(m.Width(), c.width);
    EXPECT_EQ(m.Height(), c.height);
    // Rendering is limited to 300 pixels a side, but the size checks above use the full natural
    // size.
    const QImage img = Render(m, Fit(QSize(m.Width(), m.Height())));
    if (c.draws)
        EXPECT_GT(InkPixels(img), 100) << c.file;
    else
        EXPECT_EQ(InkPixels(img), 0) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, MetafileSamples,
    ::testing::Values(TSampleCase{"emf/valid/mm_text.emf", 1122, 794, true},
                      TSampleCase{"emf/valid/mm_lometric.emf", 1122, 794, true},
                      TSampleCase{"emf/valid/mm_himetric.emf", 1122, 794, true},
                      TSampleCase{"emf/valid/mm_loenglish.emf", 1122, 794, true},
                      TSampleCase{"emf/valid/mm_hienglish.emf", 1122, 794, true},
                      TSampleCase{"emf/valid/mm_twips.emf", 1122, 794, true},
                      TSampleCase{"emf/valid/mm_anisotropic.emf", 1122, 794, true},
                      TSampleCase{"emf/valid/many_kinds.emf", 378, 756, true},
                      TSampleCase{"emf/valid/nhandles0_negative_origin.emf", 71, 71, true},
                      TSampleCase{"emf/valid/tiny_inch.emf", 96, 96, true},
                      TSampleCase{"emf/valid/pie_poster.emf", 12047, 15591, true},
                      TSampleCase{"emf/valid/header88.emf", 946, 657, true},
                      TSampleCase{"emf/valid/offset_frame.emf", 147, 105, true},
                      TSampleCase{"emf/valid/gradient_paths.emf", 1814, 1270, true},
                      // EMF+ records only: nothing for an EMF player to draw
                      TSampleCase{"emf/valid/emfplus_only.emf", 1122, 794, false},
                      TSampleCase{"wmf/valid/sun_negative_origin.wmf", 268, 209, true},
                      TSampleCase{"wmf/valid/house_left_of_origin.wmf", 273, 209, true},
                      TSampleCase{"wmf/valid/fish_all_negative.wmf", 288, 211, true},
                      TSampleCase{"wmf/valid/many_kinds.wmf", 1122, 794, true},
                      TSampleCase{"wmf/valid/gradient_inch1200.wmf", 1811, 1269, true},
                      TSampleCase{"wmf/valid/a4_inch2540.wmf", 718, 1047, true},
                      TSampleCase{"wmf/valid/no_eof_record.wmf", 96, 48, true}));

TEST(Metafile, DamagedSampleFilesAreNotValid)
{
    const QDir dir(Sample(QStringLiteral("emf/malformed")));
    const QStringList files = dir.entryList({QStringLiteral("*.emf")}, QDir::Files);
    // Without this floor, a missing or empty directory would let the loop below run zero times and
    // the test pass.
    ASSERT_GE(files.size(), 10);
    for (const QString& f : files)
        ExpectInvalid(ReadAll(dir.filePath(f)), qPrintable(f));

    // An EMF must reach its EOF record: cut anywhere short of it, a valid one is damaged.
    const QDir valid(Sample(QStringLiteral("emf/valid")));
    for (const QString& f : valid.entryList({QStringLiteral("*.emf")}, QDir::Files)) {
        const QByteArray bytes = ReadAll(valid.filePath(f));
        // Tries about 53 cut points per file, beginning with no bytes at all. A 5300-byte file is
        // cut at 0, 100, 200 and so on up to 5200. The minimum step of 1 keeps files under 53
        // bytes from looping forever on a step of zero.
        for (qsizetype n = 0; n < bytes.size(); n += qMax<qsizetype>(1, bytes.size() / 53))
            ExpectInvalid(bytes.left(n), qPrintable(f + " cut at " + QString::number(n)));
    }
}

TEST(Metafile, MappingModesDrawTheSamePicture)
{
    // The same drawing under seven mapping modes; the fixed ones also set window and viewport
    // extents, which only count in the scaled modes.
    const QSize size(280, 198);
    // The text-mode picture is the reference for the other six. Its own colours are probed first,
    // so seven drawings that agree with each other but are wrong do not pass.
    const QImage ref = Render(Load(ReadAll(Sample("emf/valid/mm_text.emf"))), size);
    // Where the generator put its shapes, in mm on the 297 x 210 mm page.
    const struct {
        int x, y;
        QRgb colour;
    } probes[] = {{70, 55, qRgb(0, 90, 220)},
                  {210, 45, qRgb(220, 20, 20)},
                  {200, 130, qRgb(250, 210, 0)},
                  {285, 60, qRgb(255, 255, 255)}};
    // Millimetres are scaled to pixels with integer division: the probe at 70, 55 lands on 70 *
    // 280 / 297 = 65 and 55 * 198 / 210 = 51.
    for (const auto& p : probes)
        EXPECT_EQ(ref.pixel(p.x * size.width() / 297, p.y * size.height() / 210), p.colour)
            << p.x << "," << p.y;
    for (const char* mode :
         {"lometric", "himetric", "loenglish", "hienglish", "twips", "anisotropic"}) {
        const QString f = QStringLiteral("emf/valid/mm_%1.emf").arg(mode);
        EXPECT_LT(Difference(ref, Render(Load(ReadAll(Sample(f))), size)), 0.02) << mode;
    }
}

// ---- saving and conversion

TEST(Metafile, SavesTheBytesReadWhenTheFormStays)
{
    const QByteArray emf = ReadAll(Sample("emf/valid/many_kinds.emf"));
    const QByteArray wmf = ReadAll(Sample("wmf/valid/fish_all_negative.wmf"));
    // ReadAll returns nothing for a missing sample, so emptiness is ruled out before the byte
    // comparisons.
    ASSERT_FALSE(emf.isEmpty());
    ASSERT_FALSE(wmf.isEmpty());
    // The file name's extension picks the form. An EMF is converted when the name asks for WMF,
    // while other names, even .bmp, return the bytes as read. A WMF stays a WMF under an .emf
    // name; EmfBytes() is the call that converts it.
    EXPECT_EQ(Load(emf).SaveToBytes("copy.emf"), emf);
    EXPECT_EQ(Load(emf).SaveToBytes("copy.bmp"), emf);
    EXPECT_EQ(Load(wmf).SaveToBytes("copy.emf"), wmf); // kept in the form it was read
    EXPECT_EQ(Load(wmf).SaveToBytes("COPY.WMF"), wmf);
}

TEST(Metafile, EmfSavedAsWmfIsPlaceableAndDrawsTheSame)
{
    for (const char* f :
         {"emf/valid/mm_text.emf", "emf/valid/offset_frame.emf", "emf/valid/mm_twips.emf",
          "emf/valid/header88.emf", "emf/valid/gradient_paths.emf"}) {
        const TMetafile emf = Load(ReadAll(Sample(f)));
        // The mixed-case extension is deliberate input: the key check below holds only if ".Wmf"
        // is recognised and the conversion takes place.
        const QByteArray wmfBytes = emf.SaveToBytes("copy.Wmf");
        // 40 bytes are the placeable and standard headers together, and the reads below, up to
        // byte 21, depend on them.
        ASSERT_GE(wmfBytes.size(), 40) << f;
        // The top byte is widened to quint32 before the shift because 0x9A << 24 does not fit a
        // signed int. The quint8 casts stop a signed char from spreading its sign bit over the
        // higher bytes.
        EXPECT_EQ(quint8(wmfBytes[0]) | quint8(wmfBytes[1]) << 8 | quint8(wmfBytes[2]) << 16 |
                      quint32(quint8(wmfBytes[3])) << 24,
                  0x9AC6CDD7u);
        quint16 sum = 0;
        for (int i = 0; i < 10; ++i)
            sum ^= quint16(quint8(wmfBytes[2 * i]) | quint8(wmfBytes[2 * i + 1]) << 8);
        EXPECT_EQ(sum, quint16(quint8(wmfBytes[20]) | quint8(wmfBytes[21]) << 8)) << f;

        const TMetafile wmf = Load(wmfBytes);
        EXPECT_EQ(wmf.Format(), TMetafile::TFormat::Wmf);
        // One pixel of tolerance allows for rounding when the size is restated in the other
        // format's units.
        EXPECT_NEAR(wmf.Width(), emf.Width(), 1) << f;
        EXPECT_NEAR(wmf.Height(), emf.Height(), 1) << f;
        const QSize size = Fit(QSize(emf.Width(), emf.Height()));
        EXPECT_LT(Difference(Render(emf, size), Render(wmf, size)), 0.03) << f;
    }
}

TEST(Metafile, WmfConvertsToEmfThatDrawsTheSame)
{
    for (const char* f : {"wmf/valid/fish_all_negative.wmf", "wmf/valid/many_kinds.wmf",
                          "wmf/valid/a4_inch2540.wmf"}) {
        const TMetafile wmf = Load(ReadAll(Sample(f)));
        // Loading the converted bytes runs them through the parser too, so a malformed conversion
        // throws here before any comparison.
        const TMetafile emf = Load(wmf.EmfBytes());
        EXPECT_EQ(emf.Format(), TMetafile::TFormat::Emf);
        EXPECT_NEAR(emf.Width(), wmf.Width(), 1) << f;
        EXPECT_NEAR(emf.Height(), wmf.Height(), 1) << f;
        const QSize size = Fit(QSize(wmf.Width(), wmf.Height()));
        EXPECT_LT(Difference(Render(wmf, size), Render(emf, size)), 0.03) << f;
    }
}

// ---- hand-assembled edge cases

TEST(Metafile, HandMadeEmfDrawsWhereItsRecordsSay)
{
    const TMetafile m = Load(Emf(KRedBox));
    EXPECT_EQ(m.Width(), 378); // 100 mm at 96 pixels per inch
    // 1000 reference units map onto 100 pixels, so the box from 100 to 500 covers about pixels 10
    // to 50. The probe at 30 is inside it, those at 5 and 60 on either side.
    const QImage img = Render(m, QSize(100, 100));
    EXPECT_EQ(img.pixel(30, 30), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(60, 60), qRgb(255, 255, 255));

    TMetafile hiDpi;
    // Twice the density doubles the natural size before rounding: 100 mm at 192 pixels per inch is
    // 755.9, hence 756.
    hiDpi.SetPixelsPerInch(192);
    hiDpi.LoadFromBytes(Emf(KRedBox));
    EXPECT_EQ(hiDpi.Width(), 756);
}

TEST(Metafile, BrokenStructureIsNotValid)
{
    QByteArray pastEnd = Emf(KRedBox);
    Put32(pastEnd, 88 + 4, 4000); // first record's size runs past the end
    QByteArray unaligned = Emf(KRedBox);
    // The first record is really 24 bytes long. 26 still ends within the file, so this case
    // differs from the one above, where the record runs past the end.
    Put32(unaligned, 88 + 4, 26);
    QByteArray noEof = Emf(KRedBox);
    noEof.chop(20);
    QByteArray badSignature = Emf(KRedBox);
    Put32(badSignature, 40, 0x12345678);
    // The record claims 1000 points of 4 bytes each but has room for one. A reader that believed
    // the count would run on into the following records and past the end of the data.
    const QByteArray polylinePastRecord = Emf(EmfRecord(87, {0, 0, 9, 9, 1000, 0}));

    // Each entry damages one aspect of an otherwise well-formed file. In the WMF cases, mid(22)
    // removes exactly the placeable header, and left(48) cuts inside the rectangle record, which
    // occupies bytes 40 to 53.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"EMF record past the end", pastEnd},
        {"EMF record size not a multiple of 4", unaligned},
        {"EMF without EOF", noEof},
        {"EMF bad signature", badSignature},
        {"EMF header alone, truncated", Emf(KRedBox).left(60)},
        {"EMF point count beyond its record", polylinePastRecord},
        {"EMF object index beyond the handle count", Emf(KRedBox, 1)},
        {"EMF object index beyond nHandles 0", Emf(KRedBox, 0)},
        {"WMF bad key", Wmf(WmfRecord(0x041B, {500, 1000, 100, 100}), 0x12345678)},
        {"WMF bad checksum", Wmf(WmfRecord(0x041B, {500, 1000, 100, 100}), 0x9AC6CDD7u, false)},
        {"WMF without placeable header", Wmf(WmfRecord(0x041B, {500, 1000, 100, 100})).mid(22)},
        {"WMF record past the end", Wmf(WmfRecord(0x041B, {500, 1000, 100, 100})).left(48)},
        {"WMF polygon count beyond its record", Wmf(WmfRecord(0x0324, {4000, 1, 1}))},
    };
    for (const auto& c : cases)
        ExpectInvalid(c.bytes, c.what);
}

TEST(Metafile, NoHandlesIsFineWithoutObjects)
{
    // With no objects the default pen and brush are used. The white fill adds no ink, so the count
    // comes from the outline, about four sides of 40 pixels.
    const TMetafile m = Load(Emf(EmfRecord(43, {100, 100, 500, 500}), 0));
    EXPECT_GT(InkPixels(Render(m, QSize(100, 100))), 100);
}

TEST(Metafile, HugeBoundsAreCapped)
{
    // The frame's right edge is about 21 million mm, which would be some 81 million pixels at 96
    // per inch. The width is held at 32767 instead.
    const TMetafile m = Load(Emf(KRedBox, 2, 0x7FFFFFFF));
    EXPECT_EQ(m.Width(), 32767);
    // Drawing at that size goes to the painter's clip, not to a surface of that size.
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    m.Draw(p, QRect(0, 0, m.Width(), m.Height()));
}

TEST(Metafile, HandMadeWmfDrawsInItsBox)
{
    // A black-filled rectangle over the left half of the box (the default brush is white).
    const QByteArray body = WmfRecord(0x02FC, {0, 0, 0, 0}) + WmfRecord(0x012D, {0}) +
                            WmfRecord(0x041B, {720, 720, 0, 0});
    // WMF object indexes start at 0, so the brush created first is selected as 0, where the EMF
    // bodies use 1. At 1440 units per inch, 720 units are 48 pixels: the rectangle fills x 0 to 48
    // of a 96-pixel picture, and the probes at 20 and 70 fall on either side of its edge.
    const TMetafile m = Load(Wmf(body));
    EXPECT_EQ(m.Width(), 96);
    EXPECT_EQ(m.Height(), 48);
    const QImage img = Render(m, QSize(96, 48));
    EXPECT_EQ(img.pixel(20, 24), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(70, 24), qRgb(255, 255, 255));
}

// A chord is the segment the arc cuts off: nothing joins it to the logical origin.
TEST(Metafile, ChordsStayInTheirBox)
{
    // The rectangles have to lie within the image. QImage::copy fills anything outside with zero
    // pixels, which InkPixels would count as ink.
    auto inkIn = [](const QImage& img, const QRect& r) { return InkPixels(img.copy(r)); };
    // EMF: 1000 units square onto 100 x 100 pixels, the chord's box at 500,500 - 900,900.
    const QImage emf = Render(Load(Emf(EmfRecord(39, {1, 0, 0x0000FF, 0}) + EmfRecord(37, {1}) +
                                       EmfRecord(46, {500, 500, 900, 900, 500, 700, 900, 700}))),
                              QSize(100, 100));
    // The two radial points lie level with the centre at 700, 700, so the chord is half a disc of
    // radius 20 pixels, roughly 630 pixels in area. The blank strips stop at pixel 47, two short
    // of the box, to leave room for the outline's edge.
    EXPECT_GT(inkIn(emf, QRect(50, 50, 41, 41)), 200);
    EXPECT_EQ(inkIn(emf, QRect(0, 0, 100, 48)), 0);
    EXPECT_EQ(inkIn(emf, QRect(0, 0, 48, 100)), 0);
    // WMF: the box 0,0 - 1440,720 onto 96 x 48 pixels, the chord's at 720,360 - 1400,700.
    const QImage wmf =
        Render(Load(Wmf(WmfRecord(0x02FC, {0, 0x00FF, 0, 0}) + WmfRecord(0x012D, {0}) +
                        WmfRecord(0x0830, {530, 1400, 530, 720, 700, 1400, 360, 720}))),
               QSize(96, 48));
    // 15 units make a pixel here, so the chord's box runs from about 48 to 93 across and 24 to 47
    // down. The WMF parameters are reversed: the two radial points come first, y before x, then
    // bottom, right, top and left.
    EXPECT_GT(inkIn(wmf, QRect(48, 24, 46, 23)), 100);
    EXPECT_EQ(inkIn(wmf, QRect(0, 0, 47, 48)), 0);
    EXPECT_EQ(inkIn(wmf, QRect(0, 0, 96, 23)), 0);
}

TEST(Metafile, HostileNestingAndGeometryFinish)
{
    QByteArray body;
    // The saves are never matched one by one; the restore that follows asks for 100000 levels
    // back, far more than the 5000 saved.
    for (int i = 0; i < 5000; ++i)
        body += EmfRecord(33, {}); // SaveDC
    body += EmfRecord(34, {quint32(-100000)});
    // A dashed pen along an enormous line, and a world transform that blows coordinates up.
    body += EmfRecord(38, {1, 1, 0, 0, 0}) + EmfRecord(37, {1});
    // A dashed line four thousand million units long would take a huge number of dashes if it were
    // dashed from end to end.
    body += EmfRecord(27, {quint32(-2000000000), 5}) + EmfRecord(54, {2000000000, 500});
    // 0x7F000000 is the float 2^127, about 1.7e38. Multiplying the rectangle's 100 by it goes
    // beyond the float range.
    body += EmfRecord(35, {0x7F000000, 0, 0, 0x7F000000, 0, 0});
    body += EmfRecord(43, {0, 0, 100, 100});
    const TMetafile m = Load(Emf(body));
    Render(m, QSize(200, 200));
    // There are no expectations on pixels: the test passes if drawing and conversion return
    // without throwing. WMF coordinates have 16 bits, far too few for these values, yet the
    // converted file must still load.
    Load(m.SaveToBytes("x.wmf"));
}

// ---- printer, clipboard

TEST(Metafile, DrawsVectorsOnAPrinterDevice)
{
    const TMetafile m = Load(ReadAll(Sample("wmf/valid/fish_all_negative.wmf")));
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and then the writer, which completes the PDF in
        // the buffer before it is read below.
        QPdfWriter writer(&pdf);
        QPainter p(&writer);
        m.Draw(p, QRect(0, 0, m.Width() * 4, m.Height() * 4));
    }
    // Paths, not a picture of them.
    EXPECT_FALSE(pdf.data().contains("/Subtype /Image"));
    // A page with nothing on it would also contain no image, so the size check confirms that real
    // path data was written.
    EXPECT_GT(pdf.data().size(), 5000);
}

TEST(Metafile, ClipboardCarriesEmfAndAnImage)
{
    const TMetafile m = Load(Wmf(WmfRecord(0x041B, {720, 720, 0, 0})));
    QMimeData data;
    m.CopyToClipboard(data);
    const QByteArray emf = data.data(QStringLiteral("image/x-emf"));
    // The same bytes are offered under both MIME names, so a program that knows either one can
    // paste the picture.
    EXPECT_EQ(data.data(QStringLiteral("image/emf")), emf);
    EXPECT_TRUE(data.hasImage());
    // The image is made at the natural size: 1440 x 720 units at 1440 per inch, shown at 96 pixels
    // per inch.
    EXPECT_EQ(qvariant_cast<QImage>(data.imageData()).size(), QSize(96, 48));
    EXPECT_EQ(Load(emf).Format(), TMetafile::TFormat::Emf);

    // Pasted metafiles are always held as EMF, whichever form came in.
    const auto fromWmf = TMetafile::FromClipboardData(Wmf(WmfRecord(0x041B, {720, 720, 0, 0})));
    EXPECT_EQ(fromWmf->Format(), TMetafile::TFormat::Emf);
    EXPECT_EQ(fromWmf->Width(), 96);
    // A pasted WMF is converted on arrival, so Bytes() already holds EMF and saving under a name
    // other than .wmf returns it unchanged.
    EXPECT_EQ(fromWmf->SaveToBytes("pasted.bmp"), fromWmf->Bytes());
    EXPECT_TRUE(TMetafile::IsClipboardMimeType(QStringLiteral("image/x-wmf")));
    EXPECT_TRUE(TMetafile::ClipboardMimeTypes().startsWith(QStringLiteral("image/x-emf")));
    // Unusable clipboard data throws, so callers have to be ready for the exception.
    EXPECT_THROW(TMetafile::FromClipboardData("not a metafile"), snap::EInvalidGraphic);
}

// ---- pictures and clipboard data

#include "formats/graphics/Clipboard.h"

TEST(Metafile, PicturesOpenMetafilesAndPasteThemAsEmf)
{
    snap::TPicture picture;
    picture.LoadFromFile(Sample("emf/valid/mm_text.emf"));
    EXPECT_EQ(picture.Width(), 1122);
    EXPECT_THROW(picture.LoadFromFile(Sample("wmf/valid/no_such_picture.wmf")), snap::Exception);

    QMimeData data;
    // Text is put in first to check that GraphicFromMime still finds the metafile when other
    // formats are present.
    data.setText(QStringLiteral("text first"));
    data.setData(QStringLiteral("image/x-wmf"), ReadAll(Sample("wmf/valid/fish_all_negative.wmf")));
    const auto pasted = snap::GraphicFromMime(&data);
    const auto* mf = dynamic_cast<const TMetafile*>(pasted.get());
    // Stops the test before the pointer is used if the result is some other kind of graphic. The
    // object stays owned by pasted, which has to outlive mf.
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(mf->Format(), TMetafile::TFormat::Emf);
    // 288 is the natural width the sample table gives for this WMF, so the conversion to EMF must
    // keep it exactly.
    EXPECT_EQ(mf->Width(), 288);
}

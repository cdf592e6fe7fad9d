// The toolbar pictures, the program icon and the two cursors.

#include "resources/Cursors.h"
#include "resources/Glyphs.h"

#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The order counts as well as the names, because the list is compared whole with GlyphNames().
const QStringList kButtons = {"OpenBtn",       "SaveBtn",       "SpeedButton22", "CopyBtn",
                              "PasteBtn",      "SpeedButton1",  "SpeedButton2",  "SpeedButton3",
                              "SpeedButton33", "SpeedButton15", "SpeedButton16", "SpeedButton17",
                              "SpeedButton18", "SpeedButton23", "SpeedButton8",  "SpeedButton9",
                              "SpeedButton12", "SpeedButton28", "SpeedButton4",  "SpeedButton32",
                              "ExitBtn"};

// The side is in logical pixels, so 24 at ratio 2 gives a 48 x 48 image. One common format without
// premultiplied alpha lets the helpers below read plain colour values and compare images directly.
QImage Pixels(const QIcon& icon, int side, qreal ratio, QIcon::Mode mode)
{
    return icon.pixmap(QSize(side, side), ratio, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// A pixel counts as soon as it is not fully transparent, so smoothed edges are included.
int OpaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// One visible pixel with unequal channels is enough. Fully transparent pixels are passed over,
// since their colour is never seen.
bool Colourful(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) > 0 && (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)))
                return true;
        }
    return false;
}

// The channels of a visible pixel may lie up to 2 apart, which leaves room for rounding: (120,
// 121, 122) is still grey, (120, 121, 123) is not.
bool Grey(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) > 0 && std::max({qRed(c), qGreen(c), qBlue(c)}) -
                                         std::min({qRed(c), qGreen(c), qBlue(c)}) >
                                     2)
                return false;
        }
    return true;
}

TEST(Glyphs, EveryButtonHasAPictureAndAGreyedOne)
{
    EXPECT_EQ(snap::GlyphNames(), kButtons);
    QList<QImage> seen;
    for (const QString& name : kButtons) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = snap::Glyph(name);
        ASSERT_FALSE(icon.isNull());
        for (qreal ratio : {1.0, 2.0}) {
            const QImage normal = Pixels(icon, 24, ratio, QIcon::Normal);
            const QImage disabled = Pixels(icon, 24, ratio, QIcon::Disabled);
            ASSERT_EQ(normal.size(), QSize(24, 24) * ratio);
            ASSERT_EQ(disabled.size(), normal.size());
            // More than a fifth of the area must be covered: over 115 of 576 pixels at 1x, over
            // 460 of 2304 at 2x. An almost empty picture fails here even though its icon is not
            // null.
            EXPECT_GT(OpaquePixels(normal), normal.width() * normal.height() / 5);
            EXPECT_TRUE(Colourful(normal));
            EXPECT_TRUE(Grey(disabled));
            EXPECT_NE(normal, disabled);
        }
        // two buttons with the same picture could not be told apart
        const QImage mine = Pixels(icon, 24, 1.0, QIcon::Normal);
        // Each picture is compared only with those before it, which still covers every pair once.
        for (const QImage& other : seen)
            EXPECT_NE(mine, other);
        seen << mine;
    }
}

TEST(Glyphs, DrawnForTheAskedSizeNotScaledFromOne)
{
    const QIcon icon = snap::Glyph("SaveBtn");
    const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    // each paint on a scaled screen shares the made picture rather than copying its pixels
    EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).cacheKey(), sharp.cacheKey());
    EXPECT_EQ(icon.pixmap(QSize(48, 48), 1.0).devicePixelRatio(), 1.0);
    EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).cacheKey(), sharp.cacheKey());
    // the 2x picture is not the 1x one blown up: it has detail of its own
    const QImage upscaled =
        Pixels(icon, 24, 1.0, QIcon::Normal).scaled(48, 48).convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(sharp.toImage().convertToFormat(QImage::Format_ARGB32), upscaled);
}

TEST(Glyphs, UnknownNameHasNoPicture)
{
    // An unknown name gives a null icon, not a placeholder. The second check fixes that the lookup
    // is case-sensitive, unlike the one for cursors.
    EXPECT_TRUE(snap::Glyph("NoSuchBtn").isNull());
    EXPECT_TRUE(snap::Glyph("savebtn").isNull());
}

// Mean difference per pixel and channel, on a 0-255 scale.
double MeanDifference(const QImage& a, const QImage& b)
{
    // Both images must have the same size, because b is read at a's coordinates; callers check or
    // fix the sizes first. Alpha counts like a colour, so a shape that differs only in
    // transparency is noticed too.
    qint64 difference = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            difference += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                          std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    // The 4.0 stands for the four channels and keeps the division in floating point. If one
    // channel is off by 4 in every pixel, the result is 1.0.
    return double(difference) / (4.0 * a.width() * a.height());
}

// A file that is missing or cannot be read gives a null image, which the size check in the test
// below turns into a failure.
QImage InstalledIcon(int side)
{
    return QImage(
               QStringLiteral(SNAP_SOURCE_DIR "/src/resources/icons/%1/snapholme32.png").arg(side))
        .convertToFormat(QImage::Format_ARGB32);
}

// The installed icons are made from the program's own drawing (the window and the tray use it),
// one file per hicolor size; SNAP_WRITE_PROGRAM_ICONS=1 writes them anew.
TEST(ProgramIcon, InstalledFilesAreTheDrawingAtEverySize)
{
    const QIcon icon = snap::ProgramIcon();
    // Any non-empty value switches writing on, even "0".
    const bool write = !qgetenv("SNAP_WRITE_PROGRAM_ICONS").isEmpty();
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(icon.pixmap(side).size(), QSize(side, side));
        const QImage drawn = snap::RenderProgramIcon(side).convertToFormat(QImage::Format_ARGB32);
        // Writing comes before reading, so a run that writes the icons also checks that they
        // survive the trip through PNG.
        if (write) {
            const QString dir = QStringLiteral(SNAP_SOURCE_DIR "/src/resources/icons/%1").arg(side);
            QDir().mkpath(dir);
            ASSERT_TRUE(drawn.save(dir + QStringLiteral("/snapholme32.png")));
        }
        const QImage file = InstalledIcon(side);
        ASSERT_EQ(file.size(), QSize(side, side));
        // Half a level on average forgives tiny rendering differences, while a changed drawing
        // whose file was not written anew goes over it.
        EXPECT_LT(MeanDifference(drawn, file), 0.5);
    }
}

// The small sizes are drawn for their grid, not the large drawing scaled down: their frame
// corners are whole opaque white pixels, which a scaled-down drawing smears into grey.
TEST(ProgramIcon, SmallSizesAreDrawnOnWholePixels)
{
    // Only pure white with full alpha counts, so a corner blended even slightly with its
    // surroundings is left out.
    auto whitePixels = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == qRgba(255, 255, 255, 255);
        return n;
    };
    for (int side : {16, 24}) {
        SCOPED_TRACE(side);
        const QImage drawn = snap::RenderProgramIcon(side).convertToFormat(QImage::Format_ARGB32);
        // Smooth scaling averages neighbouring pixels, which is the smearing that the small
        // drawings must avoid.
        const QImage scaled =
            snap::RenderProgramIcon(256)
                .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        // The floor grows with the icon: 8 white pixels at side 16, 12 at side 24. The next check
        // asks for more than twice what the scaled-down drawing keeps, so merely shrinking the
        // large one cannot pass.
        EXPECT_GE(whitePixels(drawn), side / 2);
        EXPECT_GT(whitePixels(drawn), 2 * whitePixels(scaled));
    }
}

// The scalable icon is the same design as the drawing.
TEST(ProgramIcon, ScalableFileIsTheSameDesign)
{
    QSvgRenderer svg(QStringLiteral(SNAP_SOURCE_DIR "/src/resources/icons/snapholme32.svg"));
    ASSERT_TRUE(svg.isValid());
    QImage rendered(128, 128, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory, and whatever the drawing leaves uncovered must be
    // transparent before the comparison.
    rendered.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&rendered);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, 128, 128));
    }
    // The limit is looser than the 0.5 used for the PNG files, because a separate renderer draws
    // this picture and its edges need not match pixel for pixel.
    EXPECT_LT(MeanDifference(rendered.convertToFormat(QImage::Format_ARGB32), InstalledIcon(128)),
              3.0);
}

// In a one-bit picture turned into an image, a set bit comes out black and a clear one white.
bool IsSet(const QImage& mono, int x, int y)
{
    return mono.pixel(x, y) == QColor(Qt::black).rgb();
}

TEST(Cursors, HandPointsUpLeftWithTheHotSpotAtTheFingertip)
{
    const QCursor hand = snap::LoadCursorResource("CURSOR_1");
    ASSERT_EQ(hand.shape(), Qt::BitmapCursor);
    EXPECT_EQ(hand.hotSpot(), QPoint(0, 0));
    // The two planes work together: mask and bitmap both set shows black, mask alone shows white,
    // and a clear mask lets the screen through.
    const QImage bitmap = hand.bitmap().toImage(), mask = hand.mask().toImage();
    ASSERT_EQ(bitmap.size(), QSize(32, 32));
    ASSERT_EQ(mask.size(), QSize(32, 32));
    // fingertip: outlined in black at 0,0, white just inside it
    EXPECT_TRUE(IsSet(mask, 0, 0));
    EXPECT_TRUE(IsSet(bitmap, 0, 0));
    EXPECT_TRUE(IsSet(mask, 2, 2));
    EXPECT_FALSE(IsSet(bitmap, 2, 2));
    // the finger runs down to the right; the corners away from it are clear
    EXPECT_TRUE(IsSet(mask, 6, 6));
    EXPECT_FALSE(IsSet(mask, 31, 0));
    EXPECT_FALSE(IsSet(mask, 0, 31));
    // a black outline round a white hand: every white pixel is enclosed
    int white = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Only white pixels go on: mask set, bitmap clear.
            if (!IsSet(mask, x, y) || IsSet(bitmap, x, y))
                continue;
            ++white;
            // The four direct neighbours must be part of the hand, black or white; diagonal ones
            // are not looked at. The range checks come first so that no pixel outside the image is
            // read, and a white pixel on the image's border fails.
            for (QPoint n :
                 {QPoint(x - 1, y), QPoint(x + 1, y), QPoint(x, y - 1), QPoint(x, y + 1)})
                EXPECT_TRUE(n.x() >= 0 && n.y() >= 0 && n.x() < 32 && n.y() < 32 &&
                            IsSet(mask, n.x(), n.y()))
                    << "white pixel " << x << "," << y << " touches the outside";
        }
    // Without this floor, a cursor with no white at all would pass the loop above.
    EXPECT_GT(white, 150);
}

// The white outline along the edges marks the square exactly; a black line just inside it
// keeps the frame visible over white pages (a pointer cannot invert the screen here).
TEST(Cursors, SquareFrameIsAWhiteOutlineAlongTheEdges)
{
    const QCursor frame = snap::LoadCursorResource("CURSOR_2");
    ASSERT_EQ(frame.shape(), Qt::BitmapCursor);
    EXPECT_EQ(frame.hotSpot(), QPoint(0, 0));
    const QImage bitmap = frame.bitmap().toImage(), mask = frame.mask().toImage();
    ASSERT_EQ(mask.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Two rings, one pixel wide each. Pixel 0,0 is on the edge and shows white, 1,1 is on
            // the inner ring and shows black, and 2,2 belongs to neither, so it must be
            // transparent.
            const bool edge = x == 0 || y == 0 || x == 31 || y == 31;
            const bool inner = !edge && (x == 1 || y == 1 || x == 30 || y == 30);
            EXPECT_EQ(IsSet(mask, x, y), edge || inner) << x << "," << y;
            // The bitmap is clear wherever the mask is, because a bitmap bit without its mask bit
            // is not drawn alike on every platform.
            EXPECT_EQ(IsSet(bitmap, x, y), inner) << x << "," << y;
        }
}

TEST(Cursors, NamesAreCaseInsensitiveAndUnknownOnesGiveTheArrow)
{
    EXPECT_EQ(snap::LoadCursorResource("cursor_1").shape(), Qt::BitmapCursor);
    EXPECT_EQ(snap::LoadCursorResource("CURSOR_3").shape(), Qt::ArrowCursor);
    // Empty and null names fall back to the arrow as well, so a caller gets a usable cursor in
    // either case.
    EXPECT_EQ(snap::LoadCursorResource("").shape(), Qt::ArrowCursor);
    EXPECT_EQ(snap::LoadCursorResource(nullptr).shape(), Qt::ArrowCursor);
}

// Every picture drawn on sheets, on each run into a folder of its own; for a person to look at
// them, SNAP_GLYPH_SHEET=/tmp/sheet.png keeps them.
TEST(Glyphs, ContactSheet)
{
    QTemporaryDir scratch;
    const QByteArray out = qEnvironmentVariableIsSet("SNAP_GLYPH_SHEET")
                               ? qgetenv("SNAP_GLYPH_SHEET")
                               : QFile::encodeName(scratch.filePath(QStringLiteral("sheet.png")));
    const int cell = 28, cols = 7, rows = int((kButtons.size() + cols - 1) / cols);
    for (qreal ratio : {1.0, 2.0}) {
        QImage sheet(QSize(cols * cell * 2, rows * cell) * ratio, QImage::Format_ARGB32);
        sheet.setDevicePixelRatio(ratio);
        sheet.fill(QColor(0xf0, 0xf0, 0xf0));
        QPainter p(&sheet);
        for (int i = 0; i < kButtons.size(); ++i) {
            const QIcon icon = snap::Glyph(kButtons[i]);
            const int x = (i % cols) * cell, y = (i / cols) * cell;
            icon.paint(&p, QRect(x + 2, y + 2, 24, 24));
            icon.paint(&p, QRect(x + 2 + cols * cell, y + 2, 24, 24), Qt::AlignCenter,
                       QIcon::Disabled);
        }
        p.end();
        sheet.setDevicePixelRatio(1);
        const int zoom = ratio == 1.0 ? 4 : 2;
        const QString path =
            QString::fromLocal8Bit(out).replace(".png", ratio == 1.0 ? "-1x.png" : "-2x.png");
        ASSERT_TRUE(sheet.scaled(sheet.size() * zoom).save(path));
    }
    QImage icons(16 + 32 + 48 + 128 + 50, 128, QImage::Format_ARGB32);
    icons.fill(Qt::white);
    QPainter p(&icons);
    int x = 0;
    for (int side : {16, 32, 48, 128}) {
        p.drawImage(x, 0, snap::RenderProgramIcon(side));
        x += side + 10;
    }
    p.end();
    ASSERT_TRUE(icons.scaled(icons.size() * 2)
                    .save(QString::fromLocal8Bit(out).replace(".png", "-icon.png")));

    // the cursors as X shows them, on a light and on a dark background
    QImage cursors(4 * 36, 36, QImage::Format_RGB32);
    x = 0;
    for (const char* name : {"CURSOR_1", "CURSOR_2"}) {
        const QCursor c = snap::LoadCursorResource(name);
        const QImage bitmap = c.bitmap().toImage(), mask = c.mask().toImage();
        for (QRgb background : {qRgb(0xf0, 0xf0, 0xf0), qRgb(0x30, 0x50, 0x80)}) {
            for (int cy = 0; cy < 36; ++cy) {
                for (int cx = 0; cx < 36; ++cx) {
                    QRgb px = background;
                    const int bx = cx - 2, by = cy - 2;
                    if (bx >= 0 && by >= 0 && bx < 32 && by < 32 && IsSet(mask, bx, by))
                        px = IsSet(bitmap, bx, by) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                    cursors.setPixel(x + cx, cy, px);
                }
            }
            x += 36;
        }
    }
    ASSERT_TRUE(cursors.scaled(cursors.size() * 6)
                    .save(QString::fromLocal8Bit(out).replace(".png", "-cursors.png")));
}

} // namespace

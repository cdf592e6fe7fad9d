// Export: each graphic written as PNG, JPEG or BMP by the format asked, whatever its own; the
// format chosen by a name's extension; a full disk leaves the old file whole and nothing beside.

#include "formats/dib/Bmp.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Export.h"
#include "formats/graphics/Graphics.h"
#include "formats/graphics/Icon.h"
#include "formats/graphics/Metafile.h"
#include "support/TestSupport.h"
#include "toolkit/core/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// Exports pictures to temporary files, reads the bytes back and compares them with what Qt, the
// BMP decoder or the source pixels give. One test covers choosing a format from a file name;
// another drives bitmap, metafile, icon and empty pictures through the export call. The last runs
// on a small disk that is filled on purpose, where a failed export must not touch an earlier file.
// The small helpers here build a repeatable image, read a file whole and turn a thrown error into
// text that can be compared.
QImage Pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // Each channel wraps at 256 by its own rule, so shifted, swapped or mirrored pixels show up:
    // (5, 3) gives red 265 & 255 = 9, green 291 & 255 = 35, blue 105.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 53) & 0xFF, (y * 97) & 0xFF, (x * y * 7) & 0xFF));
    return image;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers check
// for a signature or for content before they rely on the bytes.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Catches the toolkit's Exception alone; another type passes through and fails the test. The
// fallback text keeps a call that wrongly succeeds from matching an expected message.
QString MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(Export, FormatsByExtension)
{
    EXPECT_EQ(ExportFormatOf(QStringLiteral("/a/b.PNG")), TExportFormat::Png);
    EXPECT_EQ(ExportFormatOf(QStringLiteral("b.jpg")), TExportFormat::Jpeg);
    EXPECT_EQ(ExportFormatOf(QStringLiteral("b.Jpeg")), TExportFormat::Jpeg);
    EXPECT_EQ(ExportFormatOf(QStringLiteral("b.bmp")), TExportFormat::Bmp);
    // Only the last suffix counts, so the earlier .png does not rescue an unsupported .gif.
    EXPECT_EQ(ExportFormatOf(QStringLiteral("b.png.gif")), std::nullopt);
    // The dot belongs to the directory; the file name itself has no extension.
    EXPECT_EQ(ExportFormatOf(QStringLiteral("/a.png/b")), std::nullopt);
}

TEST(Export, EachGraphicInTheFormatAsked)
{
    QTemporaryDir dir;
    const QImage pattern = Pattern(123, 45);
    TPicture bitmap;
    bitmap.Take(std::make_unique<TBitmap>(pattern));

    // The name does not choose: the format asked does.
    ExportPicture(bitmap, dir.filePath(QStringLiteral("a.bmp")), TExportFormat::Png);
    const QByteArray png = ReadAll(dir.filePath(QStringLiteral("a.bmp")));
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    // QImage equality includes the pixel format, so the decoded image is brought to the pattern's
    // RGB32 first.
    EXPECT_EQ(QImage::fromData(png).convertToFormat(QImage::Format_RGB32), pattern);

    ExportPicture(bitmap, dir.filePath(QStringLiteral("a.jpg")), TExportFormat::Jpeg);
    const QByteArray jpeg = ReadAll(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    // Quality 90: the bytes Qt's writer gives at that quality, not at its default.
    auto qtJpeg = [&](int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        writer.write(pattern);
        return bytes;
    };
    EXPECT_TRUE(jpeg == qtJpeg(90));
    // Shows that the check above can tell qualities apart: if both gave the same bytes, matching
    // at 90 would prove nothing.
    EXPECT_FALSE(jpeg == qtJpeg(75));

    ExportPicture(bitmap, dir.filePath(QStringLiteral("a.png")), TExportFormat::Bmp);
    EXPECT_EQ(DecodeBmp(ReadAll(dir.filePath(QStringLiteral("a.png")))).image, pattern);

    // A metafile at its natural size, transparent where it does not draw in PNG, on white in
    // formats without alpha.
    TPicture metafile;
    metafile.LoadFromFile(QStringLiteral(SNAP_SAMPLES_DIR "/emf/valid/tiny_inch.emf"));
    const QSize natural(metafile.Width(), metafile.Height());
    // With an empty size, two null images would compare equal and the checks below would pass
    // without a drawing.
    ASSERT_FALSE(natural.isEmpty());
    ExportPicture(metafile, dir.filePath(QStringLiteral("m.png")), TExportFormat::Png);
    const QImage drawn = QImage::fromData(ReadAll(dir.filePath(QStringLiteral("m.png"))));
    EXPECT_EQ(drawn.size(), natural);
    const QImage expected = GraphicImage(*metafile.Graphic(), true);
    // Only the decoded side is converted, so GraphicImage has to return ARGB32 itself for this to
    // hold.
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), expected);
    ExportPicture(metafile, dir.filePath(QStringLiteral("m.bmp")), TExportFormat::Bmp);
    const QImage flat = DecodeBmp(ReadAll(dir.filePath(QStringLiteral("m.bmp")))).image;
    EXPECT_EQ(flat.size(), natural);
    EXPECT_FALSE(flat.hasAlphaChannel());

    // An icon as it is drawn, its transparency kept in PNG.
    {
        QProcess convert;
        convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x16"),
                                                  QStringLiteral("radial-gradient:red-none"),
                                                  dir.filePath(QStringLiteral("i.ico"))});
        // waitForFinished is also false when the program cannot start, so a missing convert fails
        // here and not later as an unreadable icon.
        ASSERT_TRUE(convert.waitForFinished(30000) && convert.exitCode() == 0);
    }
    TPicture icon;
    icon.LoadFromFile(dir.filePath(QStringLiteral("i.ico")));
    const QImage drawnIcon = dynamic_cast<const TIcon*>(icon.Graphic())->Image();
    // Without alpha in the source, the comparison below could not show that transparency survives.
    ASSERT_TRUE(drawnIcon.hasAlphaChannel());
    ExportPicture(icon, dir.filePath(QStringLiteral("i.png")), TExportFormat::Png);
    EXPECT_EQ(QImage::fromData(ReadAll(dir.filePath(QStringLiteral("i.png"))))
                  .convertToFormat(QImage::Format_ARGB32),
              drawnIcon.convertToFormat(QImage::Format_ARGB32));

    // An empty picture writes nothing.
    TPicture empty;
    ExportPicture(empty, dir.filePath(QStringLiteral("e.png")), TExportFormat::Png);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("e.png"))));
}

TEST(Export, AFullDiskLeavesTheOldFileAndNothingBeside)
{
    // The disk is 8 MiB, and a machine that cannot provide one skips the test.
    snaptest::TSmallDisk disk(8 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    TPicture picture;
    picture.Take(std::make_unique<TBitmap>(Pattern(300, 200)));
    for (TExportFormat format : {TExportFormat::Png, TExportFormat::Jpeg, TExportFormat::Bmp}) {
        const QString path = disk.filePath(QStringLiteral("shot") + ExportExtension(format));
        ExportPicture(picture, path, format);
        const QByteArray first = ReadAll(path);
        ASSERT_FALSE(first.isEmpty());
        // Noise does not compress: far bigger than what is left.
        QImage noise(1500, 1500, QImage::Format_RGB32);
        // The generator restarts from 1 for each format, so the noise is the same on each run. The
        // state wraps at 32 bits and the shift drops its low byte, leaving 24 bits of colour: the
        // first state, 1015568748, gives pixel value 3967065.
        quint32 v = 1;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, (v = v * 1664525u + 1013904223u) >> 8);
        TPicture big;
        big.Take(std::make_unique<TBitmap>(noise));
        // Leaves 64 KiB free, while 1500 x 1500 pixels at three bytes are 6,750,000 bytes.
        ASSERT_TRUE(disk.Fill(64 << 10));
        EXPECT_EQ(MessageOf([&] { ExportPicture(big, path, format); }),
                  QStringLiteral("Cannot create file ") + path);
        EXPECT_EQ(ReadAll(path), first);
        // The same failure with no earlier file: not even a partial one may appear under the new
        // name.
        const QString fresh = disk.filePath(QStringLiteral("new") + ExportExtension(format));
        EXPECT_EQ(MessageOf([&] { ExportPicture(big, fresh, format); }),
                  QStringLiteral("Cannot create file ") + fresh);
        EXPECT_FALSE(QFile::exists(fresh));
        disk.Free();
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // caught.
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral(".fill"));
        EXPECT_EQ(left, QStringList{QFileInfo(path).fileName()});
        // The next format expects to find its own file alone, so this one has to go first.
        QFile::remove(path);
    }
}

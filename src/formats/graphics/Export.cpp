/*
 * Writes a picture to a PNG, JPEG or BMP file. ExportPicture takes the format from its caller, who
 * can derive it from a path with ExportFormatOf, and gets the pixels through GraphicImage, which
 * renders metafiles and lays transparency on white where the format is to have none. PNG is
 * streamed to the file as it is packed, JPEG is encoded in memory first, and BMP goes through
 * TBitmap's own saving. Failures are reported as exceptions.
 */
#include "formats/graphics/Export.h"

#include "formats/dib/Dib.h"
#include "formats/dib/PngWriter.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Icon.h"
#include "formats/graphics/Metafile.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/FileUtils.h"
#include "toolkit/core/Log.h"
#include "toolkit/core/PathParts.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <cmath>
#include <optional>

namespace snap {

namespace {

// The most a metafile is rendered at (its renderer's own limit).
constexpr qint64 kMaxRenderPixels = qint64(8192) * 8192;

// Returns the size unchanged when it fits, otherwise a smaller one of about the same proportions,
// and logs the change.
QSize WithinRenderLimit(QSize size)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    if (size.width() <= kDibMaxSide && size.height() <= kDibMaxSide && pixels <= kMaxRenderPixels)
        return size;
    // scaled() fits the size to the square and so may also enlarge one that only has too many
    // pixels; the step below brings it back under the limit.
    QSize s = size.scaled(kDibMaxSide, kDibMaxSide, Qt::KeepAspectRatio);
    const qint64 p = qint64(s.width()) * s.height();
    if (p > kMaxRenderPixels) {
        // The root spreads the reduction over both sides: at four times the limit f is 0.5, and
        // halving each side leaves a quarter of the pixels. Truncation keeps the result from
        // rounding up, and max keeps a thin side at 1.
        const double f = std::sqrt(double(kMaxRenderPixels) / double(p));
        s = QSize(std::max(1, int(s.width() * f)), std::max(1, int(s.height() * f)));
    }
    qCWarning(lcFormats, "a metafile of %dx%d is exported at %dx%d", size.width(), size.height(),
              s.width(), s.height());
    return s;
}

QImage OnWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    // RGB32 has no alpha channel, so what is drawn blends with the white and the result is opaque.
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

[[noreturn]] void NotValid()
{
    throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
}

} // namespace

std::optional<TExportFormat> ExportFormatOf(const QString& path)
{
    const QString ext = ExtractFileExt(path).toLower();
    if (ext == QLatin1String(".png"))
        return TExportFormat::Png;
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return TExportFormat::Jpeg;
    if (ext == QLatin1String(".bmp"))
        return TExportFormat::Bmp;
    // No value for any other extension, so the caller has to decide what that means.
    return std::nullopt;
}

QString ExportExtension(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Png:
        return QStringLiteral(".png");
    case TExportFormat::Jpeg:
        return QStringLiteral(".jpg");
    case TExportFormat::Bmp:
        break;
    }
    return QStringLiteral(".bmp");
}

// Gives a null image for a metafile without area or a graphic of any other type; callers must test
// for it.
QImage GraphicImage(const TGraphic& graphic, bool keepAlpha)
{
    QImage image;
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic))
        image = bitmap->Image();
    else if (const auto* icon = dynamic_cast<const TIcon*>(&graphic))
        image = icon->Image();
    else if (const auto* metafile = dynamic_cast<const TMetafile*>(&graphic)) {
        const QSize natural(metafile->Width(), metafile->Height());
        if (!natural.isEmpty())
            image =
                metafile->Render(WithinRenderLimit(natural)).convertToFormat(QImage::Format_ARGB32);
    }
    if (image.isNull())
        return image;
    return keepAlpha ? image : OnWhite(image);
}

void WritePngFile(const QImage& image, const QString& path)
{
    // Created with the first piece of data. A null image yields none, so no writer is ever made
    // for it.
    std::optional<TAtomicFileWriter> writer;
    const bool written = StreamPng(image, [&](const uchar* data, qsizetype size) {
        if (!writer)
            writer.emplace(path);
        return writer->Write(data, size);
    });
    // The order matters: Commit is reached only when the whole PNG was written and a writer
    // exists.
    if (!written || !writer || !writer->Commit())
        throw EFCreateError(path);
}

void ExportPicture(const TPicture& picture, const QString& path, TExportFormat format)
{
    const TGraphic* graphic = picture.Graphic();
    // An empty picture is no error: nothing is written and nothing raised.
    if (!graphic)
        return;
    switch (format) {
    case TExportFormat::Png: {
        const QImage image = GraphicImage(*graphic, true);
        if (image.isNull())
            NotValid();
        WritePngFile(image, path);
        return;
    }
    case TExportFormat::Jpeg: {
        const QImage image = GraphicImage(*graphic, false);
        if (image.isNull())
            NotValid();
        // Encoding into memory first means that a failing encoder leaves the file at path
        // untouched.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kJpegExportQuality);
        if (!writer.write(image)) {
            qCWarning(lcFormats, "JPEG: %s", qUtf8Printable(writer.errorString()));
            throw EFCreateError(path);
        }
        WriteFileAtomic(path, bytes);
        return;
    }
    case TExportFormat::Bmp: {
        // A bitmap as Save writes it; anything else as its pixels.
        if (dynamic_cast<const TBitmap*>(graphic)) {
            graphic->SaveToFile(path);
            return;
        }
        const QImage image = GraphicImage(*graphic, false);
        if (image.isNull())
            NotValid();
        TBitmap(image).SaveToFile(path);
        return;
    }
    }
}

} // namespace snap

#pragma once

// Pictures written as PNG, JPEG or BMP whatever their graphic, for Export As (and for Save when
// the user has it write PNG).

#include "formats/graphics/Graphics.h"

#include <QImage>
#include <optional>

namespace snap {

enum class TExportFormat { Png, Jpeg, Bmp };

// The format a file name asks for by its extension (png, jpg, jpeg, bmp; any case).
std::optional<TExportFormat> ExportFormatOf(const QString& path);
// The extension written for a format, with its dot.
QString ExportExtension(TExportFormat format);

constexpr int kJpegExportQuality = 90;

// The graphic as pixels: a bitmap's own, an icon as it is drawn, a metafile drawn at its
// natural size (scaled down to the largest picture the program reads, if bigger). Formats
// without transparency get it on white. Null for a graphic with nothing to draw.
QImage GraphicImage(const TGraphic& graphic, bool keepAlpha);

// Writes the picture in format through the atomic writer, replacing any file only once the new
// one is complete and synced. Raises EFCreateError("Cannot create file %s") when the file cannot
// be written, EInvalidGraphic("Bitmap image is not valid") when the graphic has no pixels; an
// empty picture writes nothing.
void ExportPicture(const TPicture& picture, const QString& path, TExportFormat format);

// The PNG writer through the atomic writer; raises EFCreateError.
void WritePngFile(const QImage& image, const QString& path);

} // namespace snap

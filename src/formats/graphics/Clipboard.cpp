/*
 * Converts between pictures and QMimeData. Going out, the graphic fills the data itself. Coming
 * in, each offered format name is sorted into a kind by KindOf, and the first one recognised
 * decides how its bytes are decoded. A table of reader functions, shared by registration and
 * lookup, takes precedence over the built-in image types. Failures to decode surface as
 * EClipboardException.
 */
#include "formats/graphics/Clipboard.h"

#include "formats/dib/Bmp.h"
#include "formats/dib/Dib.h"
#include "formats/dib/Raster.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Metafile.h"
#include "toolkit/core/Exceptions.h"

#include <QImageReader>
#include <QMap>
#include <QMimeData>

namespace snap {

namespace {

[[noreturn]] void InvalidFormat()
{
    throw EClipboardException(QStringLiteral("Invalid clipboard format"));
}

// A static inside a function is built on first use, so a reader can be registered even while other
// globals are still being initialised.
QMap<QString, TMimeGraphicReader>& Readers()
{
    // Metafile types come built in; pasted metafiles are always held as EMF.
    static QMap<QString, TMimeGraphicReader> readers = [] {
        QMap<QString, TMimeGraphicReader> m;
        // The lambda captures nothing, which lets it convert to the plain function pointer the
        // table holds.
        for (const QString& type : TMetafile::ClipboardMimeTypes())
            m.insert(type, [](const QByteArray& data) -> std::unique_ptr<TGraphic> {
                return TMetafile::FromClipboardData(data);
            });
        return m;
    }();
    return readers;
}

enum class TKind { None, Registered, QtImage, Bmp, Image };

bool IsBmpType(const QString& f)
{
    return f == QLatin1String("image/bmp") || f == QLatin1String("image/x-bmp") ||
           f == QLatin1String("image/x-ms-bmp") || f == QLatin1String("image/x-win-bitmap");
}

// The order of the tests matters: a registered reader overrides the built-in types, and BMP must
// be caught before the general image test, which would send it to Qt's reader instead of
// DecodeBmp.
TKind KindOf(const QString& f)
{
    if (Readers().contains(f))
        return TKind::Registered;
    if (f == QLatin1String("application/x-qt-image") || f == QLatin1String("image/x-qt-image"))
        return TKind::QtImage;
    if (IsBmpType(f))
        return TKind::Bmp;
    if (f.startsWith(QLatin1String("image/")) &&
        QImageReader::supportedMimeTypes().contains(f.toLatin1()))
        return TKind::Image;
    return TKind::None;
}

bool WithinCaps(QSize s)
{
    return s.width() > 0 && s.height() > 0 && s.width() <= kDibMaxSide &&
           s.height() <= kDibMaxSide && qint64(s.width()) * s.height() <= kDibMaxPixels;
}

std::unique_ptr<TGraphic> ReadImage(const QByteArray& data, const QString& mimeType)
{
    const QList<QByteArray> formats = QImageReader::imageFormatsForMimeType(mimeType.toLatin1());
    if (formats.isEmpty())
        InvalidFormat();
    QImage image = DecodeQtImage(data, formats.first());
    if (image.isNull())
        InvalidFormat();
    return std::make_unique<TBitmap>(std::move(image));
}

} // namespace

// A null reader removes the type, including a built-in metafile one; registering a type again
// replaces its reader.
void RegisterMimeGraphicReader(const QString& mimeType, TMimeGraphicReader reader)
{
    if (reader)
        Readers().insert(mimeType, reader);
    else
        Readers().remove(mimeType);
}

std::unique_ptr<QMimeData> PictureToMime(const TPicture& picture)
{
    auto mime = std::make_unique<QMimeData>();
    if (const TGraphic* graphic = picture.Graphic())
        graphic->CopyToClipboard(*mime);
    return mime;
}

// Goes by the format names alone, so GraphicFromMime may still raise for data that turns out to be
// bad.
bool ClipboardHasPicture(const QMimeData* mime)
{
    if (!mime)
        return false;
    const QStringList formats = mime->formats();
    for (const QString& f : formats)
        if (KindOf(f) != TKind::None)
            return true;
    return false;
}

std::unique_ptr<TGraphic> GraphicFromMime(const QMimeData* mime)
{
    if (!mime)
        return nullptr;
    const QStringList formats = mime->formats();
    for (const QString& f : formats) {
        const TKind kind = KindOf(f);
        if (kind == TKind::None)
            continue;
        if (kind == TKind::QtImage) {
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            // The size is checked before NormalisedImage, which may allocate a converted copy.
            if (image.isNull() || !WithinCaps(image.size()))
                InvalidFormat();
            QImage normal = NormalisedImage(image);
            if (normal.isNull())
                InvalidFormat();
            return std::make_unique<TBitmap>(std::move(normal));
        }
        const QByteArray data = mime->data(f);
        // Refused before any decoder sees the bytes. A recognised format that fails ends the
        // search; later formats are not tried.
        if (data.isEmpty() || data.size() > kMaxClipboardBytes)
            InvalidFormat();
        try {
            if (kind == TKind::Registered) {
                std::unique_ptr<TGraphic> graphic = Readers().value(f)(data);
                if (!graphic)
                    InvalidFormat();
                return graphic;
            }
            if (kind == TKind::Bmp) {
                TDib dib = DecodeBmp(data);
                return std::make_unique<TBitmap>(std::move(dib.image));
            }
        } catch (const EClipboardException&) {
            throw;
        } catch (const Exception&) {
            InvalidFormat();
        }
        // Only TKind::Image gets here, as the other kinds have returned or thrown.
        return ReadImage(data, f);
    }
    return nullptr;
}

} // namespace snap

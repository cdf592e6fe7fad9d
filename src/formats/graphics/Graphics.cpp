#include "formats/graphics/Graphics.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/FileUtils.h"
#include "toolkit/core/PathParts.h"

#include "formats/dib/Raster.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Icon.h"
#include "formats/graphics/Metafile.h"

#include <QFile>
#include <optional>

namespace snap {

void TPicture::Assign(const TGraphic* graphic)
{
    graphic_ = graphic ? graphic->Clone() : nullptr;
    Changed();
}

void TPicture::Take(std::unique_ptr<TGraphic> graphic)
{
    graphic_ = std::move(graphic);
    Changed();
}

void TPicture::Clear()
{
    graphic_.reset();
    Changed();
}

namespace {

struct TFileKind {
    const char* ext;
    std::unique_ptr<TGraphic> (*make)();
    const char* invalid;
    // Read through Qt's reader into a bitmap, which then saves as one.
    std::optional<TRasterFormat> raster = std::nullopt;
};

std::unique_ptr<TGraphic> MakeBitmap()
{
    return std::make_unique<TBitmap>();
}
std::unique_ptr<TGraphic> MakeIcon()
{
    return std::make_unique<TIcon>();
}
std::unique_ptr<TGraphic> MakeMetafile()
{
    return std::make_unique<TMetafile>();
}

// The picture kinds by extension, compared in lower case without the dot.
const TFileKind kFileKinds[] = {
    {"bmp", MakeBitmap, "Bitmap image is not valid"},
    {"ico", MakeIcon, "Icon image is not valid"},
    {"wmf", MakeMetafile, "Metafile is not valid"},
    {"emf", MakeMetafile, "Metafile is not valid"},
    {"png", MakeBitmap, "Bitmap image is not valid", TRasterFormat::Png},
    {"jpg", MakeBitmap, "Bitmap image is not valid", TRasterFormat::Jpeg},
    {"jpeg", MakeBitmap, "Bitmap image is not valid", TRasterFormat::Jpeg},
    {"webp", MakeBitmap, "Bitmap image is not valid", TRasterFormat::Webp},
};

bool Known(const TFileKind& kind)
{
    return !kind.raster || RasterFormatAvailable(*kind.raster);
}

} // namespace

void TPicture::LoadFromFile(const QString& path)
{
    const QString ext = ExtractFileExt(path).mid(1).toLower();
    const TFileKind* kind = nullptr;
    for (const TFileKind& k : kFileKinds)
        if (ext == QLatin1String(k.ext) && Known(k))
            kind = &k;
    if (!kind)
        throw EInvalidGraphic(FormatS(QStringLiteral("Unknown picture file extension (.%s)"), ext));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
    // Read straight into a buffer of the reported size, then on to the real end: the size the
    // file system reports is not to be trusted (special files).
    const QString invalid = QString::fromLatin1(kind->invalid);
    const qint64 reported = file.size();
    if (reported > kMaxPictureFileBytes)
        throw EInvalidGraphic(invalid);
    QByteArray bytes(qsizetype(reported), Qt::Uninitialized);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            // Full as reported: grow only if there really is more.
            char probe;
            const qint64 more = file.read(&probe, 1);
            if (more < 0)
                throw EFOpenError(path);
            if (more == 0)
                break;
            if (filled >= kMaxPictureFileBytes)
                throw EInvalidGraphic(invalid);
            bytes.resize(qMin(kMaxPictureFileBytes, qMax<qsizetype>(filled * 2, 1 << 16)));
            bytes[filled++] = probe;
            continue;
        }
        const qint64 n = file.read(bytes.data() + filled, bytes.size() - filled);
        if (n < 0)
            throw EFOpenError(path);
        if (n == 0)
            break;
        filled += qsizetype(n);
    }
    bytes.truncate(filled);

    // Decode into a graphic of its own first, so a failure leaves the picture as it was.
    std::unique_ptr<TGraphic> graphic;
    if (kind->raster) {
        graphic = std::make_unique<TBitmap>(DecodeRaster(bytes, *kind->raster));
    } else {
        graphic = kind->make();
        graphic->LoadFromBytes(bytes);
    }
    Take(std::move(graphic));
}

void TGraphic::SaveToFile(const QString& path) const
{
    WriteFileAtomic(path, SaveToBytes(path));
}

void TPicture::SaveToFile(const QString& path) const
{
    if (graphic_)
        graphic_->SaveToFile(path);
}

void TPicture::Draw(QPainter& painter, const QRect& target) const
{
    if (graphic_)
        graphic_->Draw(painter, target);
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange();
}

} // namespace snap

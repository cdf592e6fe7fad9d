#include "platform/graphics/Graphics.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileUtils.h"
#include "platform/core/PathParts.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"

#include <QFile>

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
};

std::unique_ptr<TGraphic> MakeBitmap()
{
    return std::make_unique<TBitmap>();
}
std::unique_ptr<TGraphic> MakeIcon()
{
    return std::make_unique<TIcon>();
}

const TFileKind kFileKinds[] = {
    {"bmp", MakeBitmap, "Bitmap image is not valid"}, {"ico", MakeIcon, "Icon image is not valid"},
    // METAFILE: once platform/graphics/Metafile.h exists, include it above and add
    //   {"wmf", MakeMetafile, "Metafile is not valid"},
    //   {"emf", MakeMetafile, "Metafile is not valid"},
    // with MakeMetafile returning std::make_unique<TMetafile>().
};

} // namespace

void TPicture::LoadFromFile(const QString& path)
{
    const QString ext = ExtractFileExt(path).mid(1).toLower();
    const TFileKind* kind = nullptr;
    for (const TFileKind& k : kFileKinds)
        if (ext == QLatin1String(k.ext))
            kind = &k;
    if (!kind)
        throw EInvalidGraphic(FormatS(QStringLiteral("Unknown picture file extension (.%s)"), ext));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
    // Read in pieces: the size the file system reports is not to be trusted (special files).
    QByteArray bytes;
    while (true) {
        const QByteArray chunk = file.read(4 << 20);
        if (file.error() != QFileDevice::NoError)
            throw EFOpenError(path);
        if (chunk.isEmpty())
            break;
        if (bytes.size() + chunk.size() > kMaxPictureFileBytes)
            throw EInvalidGraphic(QString::fromLatin1(kind->invalid));
        bytes += chunk;
    }

    // Decode into a graphic of its own first, so a failure leaves the picture as it was.
    std::unique_ptr<TGraphic> graphic = kind->make();
    graphic->LoadFromBytes(bytes);
    Take(std::move(graphic));
}

void TPicture::SaveToFile(const QString& path) const
{
    if (!graphic_)
        return;
    WriteFileAtomic(path, graphic_->SaveToBytes(path));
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

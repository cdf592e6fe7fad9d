#include "platform/graphics/Graphics.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileUtils.h"
#include "platform/core/PathParts.h"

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

void TPicture::LoadFromFile(const QString& path)
{
    const QString ext = ExtractFileExt(path).mid(1).toLower();
    throw EInvalidGraphic(FormatS(QStringLiteral("Unknown picture file extension (.%s)"), ext));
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

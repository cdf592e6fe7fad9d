#include "resources/Cursors.h"

#include <QBitmap>
#include <QImage>
#include <QString>

// The resource initialiser lives in this static library; referencing it here keeps the linker
// from dropping it. Q_INIT_RESOURCE must be used outside any namespace.
static void InitCursorResources()
{
    Q_INIT_RESOURCE(cursors);
}

namespace snap {

namespace {

QBitmap LoadBitmap(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        return {};
    return QBitmap::fromImage(image, Qt::ThresholdDither);
}

QCursor FromFiles(const QString& stem)
{
    static const bool initialised = (InitCursorResources(), true);
    (void)initialised;
    const QString base = QStringLiteral(":/snap/cursors/") + stem;
    const QBitmap bitmap = LoadBitmap(base + QStringLiteral(".xbm"));
    const QBitmap mask = LoadBitmap(base + QStringLiteral("_mask.xbm"));
    if (bitmap.isNull() || mask.isNull() || bitmap.size() != mask.size())
        return QCursor(Qt::ArrowCursor);
    return QCursor(bitmap, mask, 0, 0);
}

} // namespace

QCursor LoadCursorResource(const char* name)
{
    const QString key = QString::fromLatin1(name ? name : "").toUpper();
    if (key == QLatin1String("CURSOR_1"))
        return FromFiles(QStringLiteral("cursor1"));
    if (key == QLatin1String("CURSOR_2"))
        return FromFiles(QStringLiteral("cursor2"));
    return QCursor(Qt::ArrowCursor);
}

} // namespace snap

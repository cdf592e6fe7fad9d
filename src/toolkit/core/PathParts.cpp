/*
 * Cuts paths by text search alone, without looking at the disk.
 */
#include "toolkit/core/PathParts.h"

namespace snap {

QString ExtractFileName(const QString& path)
{
    // With no slash, lastIndexOf gives -1, so the cut is at 0 and the whole text stays.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFilePath(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // In "a.b/c" the slash at 3 follows the dot at 1: no extension.
    if (dot < 0 || path.lastIndexOf(QLatin1Char('/')) > dot)
        return QString();
    return path.mid(dot);
}

} // namespace snap

/*
 * Fills the first "%s" of a message pattern; without one, the pattern returns unchanged.
 */
#include "toolkit/core/Exceptions.h"

namespace snap {

QString FormatS(const QString& pattern, const QString& arg)
{
    const qsizetype at = pattern.indexOf(QLatin1String("%s"));
    if (at < 0)
        return pattern;
    QString out = pattern;
    out.replace(at, 2, arg);
    return out;
}

} // namespace snap

#pragma once

#include <QString>

namespace snap {

// Path parts split at the last "/" only.
QString ExtractFileName(const QString& path); // after the last "/", or all of it
QString ExtractFilePath(const QString& path); // up to and including the last "/", or empty
QString ExtractFileExt(const QString& path); // from the last "." when no "/" follows it, else empty

} // namespace snap

#include "toolkit/core/FileUtils.h"

#include "toolkit/core/Exceptions.h"

#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace snap {

bool TryWriteFileAtomic(const QString& path, const QByteArray& data)
{
    const QFileInfo info(path);
    if (info.exists()) {
        // Replacing by rename would succeed over a file the user made read-only (the folder
        // decides a rename), so ask about the file itself first. access() also refuses an
        // immutable file, which root could otherwise replace.
        if (!info.isFile())
            return false;
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            return false;
    }
    QSaveFile file(path);
    // Never fall back to writing in place: that is what could leave a half-written file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write leaves QSaveFile in error, so commit() then discards the temporary file.
    file.write(data);
    return file.commit();
}

void WriteFileAtomic(const QString& path, const QByteArray& data)
{
    if (!TryWriteFileAtomic(path, data))
        throw EFCreateError(path);
}

} // namespace snap

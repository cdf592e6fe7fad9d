#pragma once

#include <QByteArray>
#include <QString>

namespace snap {

// Replaces path's contents with data through a temporary file in the same folder and a rename,
// so a failed write never leaves a half-written or lost file. Fails when an existing file is
// not writable or the folder refuses the temporary file.
bool TryWriteFileAtomic(const QString& path, const QByteArray& data);
// As TryWriteFileAtomic; raises EFCreateError "Cannot create file %s" on failure.
void WriteFileAtomic(const QString& path, const QByteArray& data);

} // namespace snap

#pragma once

#include <QByteArray>
#include <QString>

namespace snap {

// Replaces path's contents with data through a temporary file in the same folder and a rename,
// so a failed write never leaves a half-written or lost file: every write is checked and the
// data synced to the device before the rename, and on any failure the temporary file goes
// and the old file stays as it was. Fails when an existing file is not writable, the folder
// refuses the temporary file, or the device runs out of space or reports an error.
// With syncFolder the folder is synced after the rename too, so the new name itself survives a
// power cut; without it such a cut may bring back the complete old file instead.
bool TryWriteFileAtomic(const QString& path, const QByteArray& data, bool syncFolder = true);
// As TryWriteFileAtomic; raises EFCreateError "Cannot create file %s" on failure.
void WriteFileAtomic(const QString& path, const QByteArray& data);

} // namespace snap

#pragma once

#include <QByteArray>
#include <QString>

namespace snap {

// Replaces a file's contents through a temporary file in the same folder and a rename, so a
// failed write never leaves a half-written or lost file: every write is checked and the data
// synced to the device before the rename, and on any failure the temporary file goes and the
// old file stays as it was. Fails when an existing file is not writable, the folder refuses the
// temporary file, or the device runs out of space or reports an error.
//
// The data may come in pieces; every few megabytes the device is asked to start on what it has,
// so it works while the caller produces the next piece. Nothing takes the final name before
// Commit; a writer that goes without a successful Commit removes its temporary file.
class TAtomicFileWriter {
public:
    // With syncFolder the folder is synced after the rename too, so the new name itself
    // survives a power cut; without it such a cut may bring back the complete old file instead.
    explicit TAtomicFileWriter(const QString& path, bool syncFolder = true);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // False once anything has failed (the failure is logged once) or after Commit; later calls
    // do nothing and return false.
    bool Ok() const { return fd_ >= 0; }
    bool Write(const void* data, qsizetype size);
    // Syncs, closes and renames over the final name. True when the new contents are in place.
    bool Commit();

private:
    bool Fail(const char* step, int error);
    bool StartWriteback();

    QString path_;
    QByteArray final_;
    QByteArray folder_;
    QByteArray temp_;
    int fd_ = -1;
    bool syncFolder_ = true;
    bool hinting_ = true;
    qint64 written_ = 0;
    qint64 flushed_ = 0;
};

// The whole of data at once through a TAtomicFileWriter.
bool TryWriteFileAtomic(const QString& path, const QByteArray& data, bool syncFolder = true);
// As TryWriteFileAtomic; raises EFCreateError "Cannot create file %s" on failure.
void WriteFileAtomic(const QString& path, const QByteArray& data);

} // namespace snap

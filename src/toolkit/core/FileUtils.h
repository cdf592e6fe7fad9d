#pragma once

#include <QByteArray>
#include <QString>

namespace snap {

// Where a write to a path lands. A symbolic link is followed to its target, as an editor
// would, so the link stays a link; but only where the kernel's protection of shared folders
// would follow it: a link in a sticky folder that others may write to (such as /tmp) is
// followed only when it belongs to this user or to the folder's owner, whatever the system's
// own setting. Otherwise another user could plant a link there and have the program write
// wherever it points. Every link on the way counts, the folders' as well as the file's.
struct TWriteTarget {
    QString File;        // the file written or replaced, its path free of links up to the first
                         // name that is missing; empty when the path is refused
    bool Exists = false; // File exists now
    bool Linked = false; // the path itself is a link, so File is another name
    int Error = 0;       // why the path is refused (errno)
};
TWriteTarget ResolveWriteTarget(const QString& path);

// True when an existing file is not to be replaced or deleted: access() refuses it (read-only
// for this user, or immutable), or its mode has no write bit at all, which access() lets root
// write anyway.
bool WriteProtected(const QString& file);

// Replaces a file's contents through a temporary file in the same folder and a rename, so a
// failed write never leaves a half-written or lost file: every write is checked and the data
// synced to the device before the rename, and on any failure the temporary file goes and the
// old file stays as it was. Fails when an existing file is not writable, the folder refuses the
// temporary file, or the device runs out of space or reports an error.
//
// The data may come in pieces; every few megabytes the device is asked to start on what it has,
// so it works while the caller produces the next piece. Nothing takes the final name before
// Commit; a writer that goes without a successful Commit removes its temporary file.
//
// The temporary file has no name until Commit (O_TMPFILE), so a process killed midway leaves
// nothing behind; where the file system cannot do that, it has a hidden name of its own, held
// locked while it is written, and the next write into that folder removes any such file no
// writer holds any more. The file itself must be writable by its mode too: a picture without
// any write bit is not replaced even by root, who could otherwise.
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
    // Syncs, names and renames over the final name. True when the new contents are in place.
    bool Commit();

    // For tests: write as on a file system that has no unnamed temporary files.
    static void SetUnnamedTemporaries(bool on);

private:
    bool Open(const TWriteTarget& target);
    bool Fail(const char* step, int error);
    bool StartWriteback();
    bool LinkAs(const QByteArray& name);
    bool LinkUnderTemporaryName();
    void Close();

    QString path_;
    QByteArray name_;   // the final name in folder_
    QByteArray folder_; // for messages
    QByteArray temp_;   // the temporary file's name while it has one
    int dir_ = -1;
    int fd_ = -1;
    bool unnamed_ = false;
    bool existed_ = false;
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

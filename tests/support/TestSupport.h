#pragma once

#include <QString>
#include <QTemporaryDir>

namespace snaptest {

// A file root cannot write: made immutable with chattr +i, and made mutable again on
// destruction. ok() is false where the file system refuses the attribute; the test then
// says why it is skipped.
class TImmutableFile {
public:
    explicit TImmutableFile(QString path);
    ~TImmutableFile();
    bool ok() const { return ok_; }
    const QString& why() const { return why_; }

private:
    QString path_;
    bool ok_ = false;
    QString why_;
};

// A real file system that runs out of space: a small tmpfs mounted on a folder of its own for
// the object's life (root only, as in CI). ok() is false where it cannot be mounted; the test
// then says why it is skipped.
class TSmallDisk {
public:
    explicit TSmallDisk(qint64 bytes = 1024 * 1024);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool ok() const { return mounted_; }
    const QString& why() const { return why_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Takes every byte that is left (with a file of its own), then gives back about `leave`
    // bytes, rounded up to whole pages.
    bool Fill(qint64 leave = 0);
    // Gives back what Fill took.
    void Free();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

// Sends pending events (and deferred deletions) a few times over.
void Pump(int rounds = 3);

} // namespace snaptest

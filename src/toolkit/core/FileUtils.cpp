#include "toolkit/core/FileUtils.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snap {

namespace {

// How much is handed to the device at a time while a file is being written.
constexpr qsizetype kWritebackBytes = qsizetype(4) << 20;

// The file a write lands in: a symbolic link is written through to its target, as an editor
// would, so the link stays a link. Bounded, since links may form a loop.
QString FinalTarget(const QString& path)
{
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? QString() : info.filePath();
}

bool WriteAll(int fd, const char* p, qsizetype n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, size_t(std::min<qsizetype>(n, qsizetype(1) << 30)));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            // No progress and no error: the device takes nothing more.
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

// A file system that cannot sync at all (EINVAL) keeps the data as well as it can; any other
// failure means the data may not be where the rename would say it is.
bool Sync(int fd, bool dataOnly)
{
    for (;;) {
        if ((dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0)
            return true;
        if (errno == EINTR)
            continue;
        return errno == EINVAL;
    }
}

// A name beside the final one that no other file has: hidden, and short enough for any folder.
QByteArray TemporaryName(const QByteArray& folder, const QByteArray& name)
{
    const quint32 tag = QRandomGenerator::system()->generate();
    return folder + "/." + name.first(std::min<qsizetype>(name.size(), 200)) + '.' +
           QByteArray::number(tag, 16) + ".tmp";
}

void Warn(const char* step, const QString& path, int error)
{
    qCWarning(lcCore, "writing %s failed at %s: %s", qUtf8Printable(path), step,
              std::strerror(error));
}

} // namespace

TAtomicFileWriter::TAtomicFileWriter(const QString& path, bool syncFolder)
    : path_(path), syncFolder_(syncFolder)
{
    const QString target = FinalTarget(path);
    if (target.isEmpty()) {
        Warn("resolving links", path, ELOOP);
        return;
    }
    final_ = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(final_.constData(), &old) == 0;
    if (exists) {
        // Replacing by rename would succeed over a file the user made read-only (the folder
        // decides a rename), so ask about the file itself first. access() also refuses an
        // immutable file, which root could otherwise replace.
        if (!S_ISREG(old.st_mode)) {
            Warn("checking the old file", path, EISDIR);
            return;
        }
        if (::access(final_.constData(), W_OK) != 0) {
            Warn("checking the old file", path, errno);
            return;
        }
    }

    const QFileInfo info(target);
    folder_ = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp_ = TemporaryName(folder_, name);
        fd = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        temp_.clear();
        Warn("creating the temporary file", path, errno);
        return;
    }
    fd_ = fd;
    if (exists && ::fchmod(fd_, old.st_mode & 07777) != 0)
        Fail("keeping the permissions", errno);
}

TAtomicFileWriter::~TAtomicFileWriter()
{
    if (fd_ >= 0) {
        // Nothing may take the final name before every byte is on the device: a short file
        // there would be taken for the real one at the next start.
        qCWarning(lcCore, "writing %s abandoned before it was complete", qUtf8Printable(path_));
        ::close(fd_);
        ::unlink(temp_.constData());
    }
}

bool TAtomicFileWriter::Fail(const char* step, int error)
{
    if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR && !error)
        error = errno;
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlink(temp_.constData());
    temp_.clear();
    Warn(step, path_, error);
    return false;
}

bool TAtomicFileWriter::StartWriteback()
{
    if (!hinting_ || written_ - flushed_ < kWritebackBytes)
        return true;
    if (::sync_file_range(fd_, flushed_, written_ - flushed_, SYNC_FILE_RANGE_WRITE) == 0) {
        flushed_ = written_;
        return true;
    }
    if (errno == EINTR)
        return true; // asked again after the next slice
    // A file system that cannot do this loses only the overlap, as Commit's sync is what the
    // data's safety rests on; an error of the device itself is not left for the sync to find.
    if (errno != EINVAL && errno != ESPIPE && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    hinting_ = false;
    qCWarning(lcCore, "writing %s: no early write-back: %s", qUtf8Printable(path_),
              std::strerror(errno));
    return true;
}

bool TAtomicFileWriter::Write(const void* data, qsizetype size)
{
    if (fd_ < 0)
        return false;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // In slices, so the device starts on the first while the rest is still being copied.
        const qsizetype n = std::min<qsizetype>(size, kWritebackBytes);
        if (!WriteAll(fd_, p, n))
            return Fail("writing", errno);
        written_ += n;
        p += n;
        size -= n;
        if (!StartWriteback())
            return Fail("writing back", errno);
    }
    return true;
}

bool TAtomicFileWriter::Commit()
{
    if (fd_ < 0)
        return false;
    if (!Sync(fd_, true))
        return Fail("syncing", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return Fail("closing", errno);
    if (::rename(temp_.constData(), final_.constData()) != 0)
        return Fail("renaming", errno);
    temp_.clear();

    // The new name is in place either way; syncing the folder makes it survive a power cut.
    // Failing that, the file is still complete, so the write stands.
    if (!syncFolder_)
        return true;
    const int dir = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || !Sync(dir, false))
        Warn("syncing the folder", path_, errno);
    if (dir >= 0)
        ::close(dir);
    return true;
}

bool TryWriteFileAtomic(const QString& path, const QByteArray& data, bool syncFolder)
{
    TAtomicFileWriter writer(path, syncFolder);
    return writer.Write(data.constData(), data.size()) && writer.Commit();
}

void WriteFileAtomic(const QString& path, const QByteArray& data)
{
    if (!TryWriteFileAtomic(path, data))
        throw EFCreateError(path);
}

} // namespace snap

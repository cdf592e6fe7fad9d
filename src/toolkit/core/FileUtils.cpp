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

bool TryWriteFileAtomic(const QString& path, const QByteArray& data, bool syncFolder)
{
    const QString target = FinalTarget(path);
    if (target.isEmpty()) {
        Warn("resolving links", path, ELOOP);
        return false;
    }
    const QByteArray final = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(final.constData(), &old) == 0;
    if (exists) {
        // Replacing by rename would succeed over a file the user made read-only (the folder
        // decides a rename), so ask about the file itself first. access() also refuses an
        // immutable file, which root could otherwise replace.
        if (!S_ISREG(old.st_mode)) {
            Warn("checking the old file", path, EISDIR);
            return false;
        }
        if (::access(final.constData(), W_OK) != 0) {
            Warn("checking the old file", path, errno);
            return false;
        }
    }

    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TemporaryName(folder, name);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        Warn("creating the temporary file", path, errno);
        return false;
    }

    // Nothing may take the final name before every byte is on the device: a short file there
    // would be taken for the real one at the next start.
    const char* step = nullptr;
    int error = 0;
    const auto fail = [&](const char* what) {
        step = what;
        error = errno;
    };
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        fail("keeping the permissions");
    else if (!WriteAll(fd, data.constData(), data.size()))
        fail("writing");
    else if (!Sync(fd, true))
        fail("syncing");
    if (::close(fd) != 0 && !step && errno != EINTR)
        fail("closing");
    if (!step && ::rename(temp.constData(), final.constData()) != 0)
        fail("renaming");
    if (step) {
        ::unlink(temp.constData());
        Warn(step, path, error);
        return false;
    }

    // The new name is in place either way; syncing the folder makes it survive a power cut.
    // Failing that, the file is still complete, so the write stands.
    if (!syncFolder)
        return true;
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || !Sync(dir, false))
        Warn("syncing the folder", path, errno);
    if (dir >= 0)
        ::close(dir);
    return true;
}

void WriteFileAtomic(const QString& path, const QByteArray& data)
{
    if (!TryWriteFileAtomic(path, data))
        throw EFCreateError(path);
}

} // namespace snap

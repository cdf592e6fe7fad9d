#include "toolkit/core/FileUtils.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snap {

namespace {

// How much is handed to the device at a time while a file is being written.
constexpr qsizetype kWritebackBytes = qsizetype(4) << 20;
// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;
// The longest tag a temporary file's name carries: 32 bits in hex.
constexpr qsizetype kTagDigits = 8;

bool unnamedTemporaries = true;

QByteArray ParentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.first(slash);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The kernel's rule for shared folders (fs.protected_symlinks): in a sticky folder anyone may
// write to, a link is followed only when it is the follower's own or the folder owner's.
bool FollowRefused(const struct stat& folder, const struct stat& link)
{
    if (!(folder.st_mode & S_ISVTX) || !(folder.st_mode & S_IWOTH))
        return false;
    return link.st_uid != ::geteuid() && link.st_uid != folder.st_uid;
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
QByteArray TemporaryName(const QByteArray& name)
{
    const quint32 tag = QRandomGenerator::system()->generate();
    return '.' + name.first(std::min<qsizetype>(name.size(), 200)) + '.' +
           QByteArray::number(tag, 16).rightJustified(kTagDigits, '0') + ".tmp";
}

// Whether a name is one TemporaryName gives: "." name "." 1 to 8 hex digits ".tmp" (earlier
// versions left out leading zeros).
bool IsTemporaryName(const char* entry)
{
    const QByteArray name(entry);
    if (!name.startsWith('.') || !name.endsWith(".tmp"))
        return false;
    const QByteArray rest = name.first(name.size() - 4);
    const qsizetype dot = rest.lastIndexOf('.');
    const qsizetype digits = rest.size() - dot - 1;
    if (dot < 2 || digits < 1 || digits > kTagDigits)
        return false;
    for (qsizetype i = dot + 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

void Warn(const char* step, const QString& path, int error)
{
    qCWarning(lcCore, "writing %s failed at %s: %s", qUtf8Printable(path), step,
              std::strerror(error));
}

// Temporary files of ours that a killed write left in the folder: ours by name and owner, and
// held by no writer, since every writer keeps its own locked until it is renamed.
void RemoveStaleTemporaries(int dir, const QByteArray& folder)
{
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        qCWarning(lcCore, "cannot look for left temporary files in %s: %s", folder.constData(),
                  std::strerror(errno));
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if ((entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) ||
            !IsTemporaryName(entry->d_name))
            continue;
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dir, entry->d_name, O_RDONLY | kFlags);
        if (fd < 0 && errno == EACCES)
            fd = ::openat(dir, entry->d_name, O_WRONLY | kFlags);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            held.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            if (::unlinkat(dir, entry->d_name, 0) == 0)
                qCWarning(lcCore, "removed %s/%s, left by a write that did not finish",
                          folder.constData(), entry->d_name);
        }
        ::close(fd);
    }
    ::closedir(entries);
}

} // namespace

TWriteTarget ResolveWriteTarget(const QString& path)
{
    TWriteTarget target;
    QByteArray given = QFile::encodeName(path);
    if (given.isEmpty() || given.endsWith('/')) {
        target.Error = given.isEmpty() ? ENOENT : EISDIR;
        return target;
    }
    // The kernel would stop at a NUL and write somewhere the name does not say.
    if (given.contains('\0')) {
        target.Error = EINVAL;
        return target;
    }
    if (!given.startsWith('/'))
        given = QFile::encodeName(QDir::currentPath()) + '/' + given;
    // Name by name, as the kernel walks it: what is reached holds no link, so ".." is the
    // parent of what a link led to, and each link is asked about in the folder it is in.
    QList<QByteArray> rest = given.split('/');
    QByteArray reached;
    int links = 0;
    while (!rest.isEmpty()) {
        const QByteArray part = rest.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            reached = reached.first(std::max<qsizetype>(reached.lastIndexOf('/'), 0));
            continue;
        }
        const QByteArray folder = reached.isEmpty() ? QByteArray("/") : reached;
        const QByteArray name = reached + '/' + part;
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0) {
            // Nothing there yet is written new; a folder that cannot be reached fails then.
            target.File = QFile::decodeName(name);
            for (const QByteArray& more : rest)
                if (!more.isEmpty())
                    target.File += QLatin1Char('/') + QFile::decodeName(more);
            return target;
        }
        if (!S_ISLNK(st.st_mode)) {
            reached = name;
            if (rest.isEmpty()) {
                target.File = QFile::decodeName(name);
                target.Exists = true;
            }
            continue;
        }
        struct stat dir {};
        if (::stat(folder.constData(), &dir) != 0) {
            target.Error = errno;
            return target;
        }
        if (FollowRefused(dir, st)) {
            qCWarning(lcCore,
                      "%s is a link of user %u in the shared folder %s: not followed, as the "
                      "kernel's protection of shared folders would not",
                      name.constData(), unsigned(st.st_uid), folder.constData());
            target.Error = EACCES;
            return target;
        }
        if (++links > kMaxLinks) {
            target.Error = ELOOP;
            return target;
        }
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(name.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size()) {
            target.Error = n < 0 ? errno : ENAMETOOLONG;
            return target;
        }
        link.truncate(n);
        // The file itself is a link: it is written as the file the link leads to.
        if (rest.isEmpty())
            target.Linked = true;
        if (link.startsWith('/'))
            reached.clear();
        rest = link.split('/') + rest;
    }
    if (target.File.isEmpty() && target.Error == 0)
        target.Error = EISDIR; // the path ends at a folder ("..", "/")
    return target;
}

bool WriteProtected(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    return ::access(name.constData(), W_OK) != 0 ||
           (::stat(name.constData(), &st) == 0 && !(st.st_mode & 0222));
}

void TAtomicFileWriter::SetUnnamedTemporaries(bool on)
{
    unnamedTemporaries = on;
}

TAtomicFileWriter::TAtomicFileWriter(const QString& path, bool syncFolder)
    : path_(path), syncFolder_(syncFolder)
{
    const TWriteTarget target = ResolveWriteTarget(path);
    if (target.File.isEmpty()) {
        Warn("resolving links", path, target.Error);
        return;
    }
    Open(target);
}

bool TAtomicFileWriter::Open(const TWriteTarget& target)
{
    const QByteArray file = QFile::encodeName(target.File);
    folder_ = ParentOf(file);
    name_ = NameOf(file);
    dir_ = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folder {};
    if (dir_ < 0 || ::fstat(dir_, &folder) != 0)
        return Fail("opening the folder", errno);
    // Root may create files in any folder; one without a write bit was made read-only.
    if (!(folder.st_mode & 0222))
        return Fail("checking the folder", EACCES);

    struct stat old {};
    existed_ = ::fstatat(dir_, name_.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existed_ && errno != ENOENT)
        return Fail("checking the old file", errno);
    if (existed_) {
        // A link here now was put there since the name was resolved.
        if (S_ISLNK(old.st_mode))
            return Fail("checking the old file", ELOOP);
        if (!S_ISREG(old.st_mode))
            return Fail("checking the old file", EISDIR);
        // Replacing by rename would succeed over a file the user made read-only (the folder
        // decides a rename), so ask about the file itself first. access() refuses an
        // immutable file too; the mode is asked as well, since access() lets root write a
        // file that has no write bit at all.
        if (::faccessat(dir_, name_.constData(), W_OK, 0) != 0)
            return Fail("checking the old file", errno);
        if (!(old.st_mode & 0222))
            return Fail("checking the old file", EACCES);
    }

    RemoveStaleTemporaries(dir_, folder_);

    if (unnamedTemporaries) {
        fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS)
            return Fail("creating the temporary file", errno);
        // Named at the end through /proc; without it only a privileged process can.
        char proc[40];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
        struct stat probe {};
        if (fd_ >= 0 && ::lstat(proc, &probe) != 0 && ::geteuid() != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        unnamed_ = fd_ >= 0;
        if (!unnamed_)
            qCWarning(lcCore, "%s: no unnamed temporary file here, a named one is used",
                      folder_.constData());
    }
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temp_ = TemporaryName(name_);
        fd_ = ::openat(dir_, temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            temp_.clear();
            if (errno != EEXIST)
                return Fail("creating the temporary file", errno);
            continue;
        }
        // Another writer's clean-up may have taken it before the lock: then take another.
        struct stat held {};
        struct stat named {};
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &held) != 0 ||
            ::fstatat(dir_, temp_.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
            ::close(fd_);
            fd_ = -1;
            temp_.clear();
        }
    }
    if (fd_ < 0)
        return Fail("creating the temporary file", EEXIST);
    // Held while the file has a name, so no clean-up takes it for a left one.
    if (unnamed_ && ::flock(fd_, LOCK_EX) != 0)
        return Fail("locking the temporary file", errno);
    if (existed_ && ::fchmod(fd_, old.st_mode & 07777) != 0)
        return Fail("keeping the permissions", errno);
    return true;
}

TAtomicFileWriter::~TAtomicFileWriter()
{
    if (fd_ >= 0) {
        // Nothing may take the final name before every byte is on the device: a short file
        // there would be taken for the real one at the next start.
        qCWarning(lcCore, "writing %s abandoned before it was complete", qUtf8Printable(path_));
        ::close(fd_);
        fd_ = -1;
        if (!temp_.isEmpty())
            ::unlinkat(dir_, temp_.constData(), 0);
    }
    Close();
}

void TAtomicFileWriter::Close()
{
    if (dir_ >= 0)
        ::close(dir_);
    dir_ = -1;
}

bool TAtomicFileWriter::Fail(const char* step, int error)
{
    if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR && !error)
        error = errno;
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlinkat(dir_, temp_.constData(), 0);
    temp_.clear();
    Close();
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

bool TAtomicFileWriter::LinkAs(const QByteArray& name)
{
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, proc, dir_, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    return ::linkat(fd_, "", dir_, name.constData(), AT_EMPTY_PATH) == 0;
}

bool TAtomicFileWriter::LinkUnderTemporaryName()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_ = TemporaryName(name_);
        if (LinkAs(temp_))
            return true;
        temp_.clear();
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool TAtomicFileWriter::Commit()
{
    if (fd_ < 0)
        return false;
    if (!Sync(fd_, true))
        return Fail("syncing", errno);
    if (unnamed_) {
        // A new file takes its name at once. Over an old one it takes a temporary name first,
        // since a link never replaces and only the rename replaces atomically.
        const bool named = !existed_ && LinkAs(name_);
        if (!named && !existed_ && errno != EEXIST)
            return Fail("naming", errno);
        if (!named && !LinkUnderTemporaryName())
            return Fail("naming", errno);
    }
    if (!temp_.isEmpty()) {
        if (::renameat(dir_, temp_.constData(), dir_, name_.constData()) != 0)
            return Fail("renaming", errno);
        temp_.clear();
    }
    // Closed only now: the lock keeps a clean-up off the temporary name until the rename. The
    // data is on the device already, so a late complaint of the close changes nothing.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        qCWarning(lcCore, "writing %s: closing after the rename: %s", qUtf8Printable(path_),
                  std::strerror(errno));

    // The new name is in place either way; syncing the folder makes it survive a power cut.
    // Failing that, the file is still complete, so the write stands.
    if (syncFolder_ && !Sync(dir_, false))
        Warn("syncing the folder", path_, errno);
    Close();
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

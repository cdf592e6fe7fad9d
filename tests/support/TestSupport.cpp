/*
 * Gives tests files that cannot be written and disks that run full by asking the system for the
 * real thing, and drains Qt's event queue for them. Both constructors stop at the first step that
 * fails and keep the reason. The success flag is set last, so the destructors undo only what was
 * really done.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace snaptest {

TImmutableFile::TImmutableFile(QString path) : path_(std::move(path))
{
    if (::geteuid() != 0) {
        why_ = QStringLiteral("making a file immutable (chattr +i) needs root (CI runs as root)");
        return;
    }
    QProcess p;
    p.start(QStringLiteral("chattr"), {QStringLiteral("+i"), path_});
    // A chattr that cannot be started ends here too, as waitForFinished then returns false.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why_ = QStringLiteral("chattr +i refused on %1: %2")
                   .arg(path_, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return;
    }
    ok_ = true;
}

TImmutableFile::~TImmutableFile()
{
    if (ok_)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
}

TSmallDisk::TSmallDisk(qint64 bytes)
{
    if (!dir_.isValid()) {
        why_ = QStringLiteral("no temporary folder for the small disk");
        return;
    }
    if (::geteuid() != 0) {
        why_ = QStringLiteral("mounting a small tmpfs needs root (CI runs as root)");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        why_ = QStringLiteral("cannot mount a tmpfs on %1: %2")
                   .arg(dir_.path(), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

// This body runs before dir_ is destroyed, so the mount is detached before its folder is removed.
TSmallDisk::~TSmallDisk()
{
    // Lazily, so a file a failed test left open cannot keep the mount behind.
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

bool TSmallDisk::Fill(qint64 leave)
{
    const QByteArray fill = QFile::encodeName(dir_.filePath(QStringLiteral(".fill")));
    // With O_APPEND a repeated Fill goes on at the end of the existing file instead of rewriting
    // pages it already holds.
    const int fd = ::open(fill.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const QByteArray chunk(64 * 1024, '\0');
    // Pages are whole on tmpfs, so once a write fails for space no other file gets a byte.
    ssize_t w = 0;
    do
        w = ::write(fd, chunk.constData(), size_t(chunk.size()));
    while (w > 0 || (w < 0 && errno == EINTR));
    bool ok = errno == ENOSPC;
    if (ok && leave > 0) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        const qint64 page = ::sysconf(_SC_PAGESIZE);
        // With 4096-byte pages, a leave of 5000 gives back 8192 bytes; a fill file shorter than
        // that makes Fill return false.
        const qint64 back = (leave + page - 1) / page * page;
        ok = end >= back && ::ftruncate(fd, end - back) == 0;
    }
    ::close(fd);
    return ok;
}

// Fill has closed its descriptor by now, so removing the file releases its pages.
void TSmallDisk::Free()
{
    QFile::remove(dir_.filePath(QStringLiteral(".fill")));
}

void Pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // Outside a running event loop processEvents can leave deleteLater objects waiting, so
        // their events are sent explicitly; later rounds catch what earlier ones posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace snaptest

// What a durable save costs: the atomic writer (temporary file, every write checked, data
// synced, rename, folder synced) against a plain write of the same bytes and against the
// least a durable replacement needs (write, fdatasync, rename), at the sizes the program
// writes: a settings file, an icon capture, a small picture and a full-screen capture.
//
//   durable_write_bench [FOLDER]   (default: the system's temporary folder; the cost of a sync
//                                   is the device's, so run it where the user's files live)
// Prints the median time of each in milliseconds and the ratios ("no-folder" is the writer
// without the folder sync, as the settings use it; QSaveFile is Qt's own, for reference).

#include "toolkit/core/FileUtils.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool WriteAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool PlainWrite(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data);
    return ::close(fd) == 0 && ok;
}

bool WriteSyncRename(const QByteArray& path, const QByteArray& data)
{
    const QByteArray temp = path + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data) && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok && ::rename(temp.constData(), path.constData()) == 0;
}

bool SaveFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// Median of enough runs to fill about half a second, at least 9.
double MedianMs(const std::function<bool()>& write)
{
    std::vector<double> times;
    const auto start = Clock::now();
    while (times.size() < 9 ||
           (Clock::now() - start < std::chrono::milliseconds(500) && times.size() < 2000)) {
        const auto t0 = Clock::now();
        if (!write()) {
            std::fprintf(stderr, "durable_write_bench: a write failed\n");
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/durable_write_bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "durable_write_bench: cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    std::printf("folder %s\n", qPrintable(base));
    std::printf("%-22s %9s %9s %9s %9s %9s %9s %9s %9s\n", "payload", "plain", "w+sync+mv",
                "atomic", "no-folder", "QSaveFile", "at/plain", "at/w+s+mv", "nf/w+s+mv");
    const struct {
        const char* name;
        qsizetype bytes;
    } sizes[] = {{"settings 130 B", 130},
                 {"icon capture 3 KB", 3126},
                 {"picture 120 KB", 120 * 1024},
                 {"screen 1920x1080 6 MB", 1920 * 1080 * 3 + 54}};
    for (const auto& size : sizes) {
        QByteArray data(size.bytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char(i * 131 + 7);
        const QString path = dir.filePath(QStringLiteral("file.bin"));
        const QByteArray native = QFile::encodeName(path);
        const double plain = MedianMs([&] { return PlainWrite(native, data); });
        const double minimal = MedianMs([&] { return WriteSyncRename(native, data); });
        const double atomic = MedianMs([&] { return snap::TryWriteFileAtomic(path, data); });
        const double noFolder =
            MedianMs([&] { return snap::TryWriteFileAtomic(path, data, false); });
        const double saveFile = MedianMs([&] { return SaveFile(path, data); });
        std::printf("%-22s %9.3f %9.3f %9.3f %9.3f %9.3f %9.1f %9.2f %9.2f\n", size.name, plain,
                    minimal, atomic, noFolder, saveFile, atomic / plain, atomic / minimal,
                    noFolder / minimal);
    }
    return 0;
}

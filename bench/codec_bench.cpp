// BMP save and open of a 4K capture against plain file I/O of the same bytes: a plain write(2),
// the floor of a durable save (write, fdatasync, rename), and a plain read(2) plus one memcpy.
// Goals: Save within 1.2x of the durable write; Open within 1.5x of the read plus copy. Each
// ratio is printed after the run, from the medians of the repetitions.

#include "BenchRatio.h"
#include "formats/dib/Bmp.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Graphics.h"
#include "toolkit/core/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 3840;
constexpr int kH = 2160;

QImage Capture()
{
    QImage image(kW, kH, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < kH; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kW; ++x) {
            noise = noise * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (noise >> 8);
        }
    }
    return image;
}

struct TFixture {
    QTemporaryDir dir;
    QString bmpPath = dir.filePath(QStringLiteral("capture.bmp"));
    QString rawPath = dir.filePath(QStringLiteral("raw.bin"));
    QImage image = Capture();
    QByteArray bytes;
    TFixture()
    {
        bytes = snap::EncodeBmp(image);
        snap::WriteFileAtomic(bmpPath, bytes);
    }
};

TFixture& Fixture()
{
    static TFixture f;
    return f;
}

void BM_SaveCapture(benchmark::State& state)
{
    TFixture& f = Fixture();
    snap::TPicture picture;
    picture.Take(std::make_unique<snap::TBitmap>(f.image));
    for (auto _ : state)
        picture.SaveToFile(f.bmpPath);
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_SaveCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// The bytes written with write(2) into a file that stays: no sync, no rename.
void BM_PlainWrite(benchmark::State& state)
{
    TFixture& f = Fixture();
    const QByteArray path = QFile::encodeName(f.rawPath);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !WriteAll(fd, f.bytes.constData(), std::size_t(f.bytes.size()))) {
            state.SkipWithError("write failed");
            break;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least a save that survives a crash does: a new file, its data synced, renamed over the old.
void BM_DurableWrite(benchmark::State& state)
{
    TFixture& f = Fixture();
    const QByteArray path = QFile::encodeName(f.rawPath);
    const QByteArray temp = path + ".new";
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !WriteAll(fd, f.bytes.constData(), std::size_t(f.bytes.size())) ||
            ::fdatasync(fd) != 0 || ::close(fd) != 0 ||
            ::rename(temp.constData(), path.constData()) != 0) {
            state.SkipWithError("durable write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_DurableWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenBmp(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        snap::TPicture picture;
        picture.LoadFromFile(f.bmpPath);
        benchmark::DoNotOptimize(picture.Graphic());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_OpenBmp)->Unit(benchmark::kMillisecond)->UseRealTime();

// read(2) of the whole file into a buffer kept between runs, then one memcpy into a new image.
void BM_ReadPlusOneCopy(benchmark::State& state)
{
    TFixture& f = Fixture();
    const QByteArray path = QFile::encodeName(f.bmpPath);
    std::vector<char> buffer(std::size_t(f.bytes.size()));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        std::size_t got = 0;
        while (fd >= 0 && got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        if (fd >= 0)
            ::close(fd);
        QImage image(kW, kH, QImage::Format_RGB32);
        std::memcpy(image.bits(), buffer.data(),
                    std::min<std::size_t>(got, std::size_t(image.sizeInBytes())));
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadPlusOneCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    snap::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    snap::bench::Ratio(reporter, "save / durable write", "BM_SaveCapture", "BM_DurableWrite", 1.2);
    snap::bench::Ratio(reporter, "save / plain write", "BM_SaveCapture", "BM_PlainWrite", 0);
    snap::bench::Ratio(reporter, "open / read + copy", "BM_OpenBmp", "BM_ReadPlusOneCopy", 1.5);
    benchmark::Shutdown();
    return reporter.ExitCode();
}

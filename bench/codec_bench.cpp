// BMP save and open of a 4K capture against plain file I/O of the same bytes.
// Goals: Save within 1.2x of writing the bytes; Open within 1.5x of reading them plus one copy.

#include "toolkit/core/FileUtils.h"
#include "formats/dib/Bmp.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Graphics.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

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

void BM_RawWriteSameBytes(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state)
        snap::WriteFileAtomic(f.rawPath, f.bytes);
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_RawWriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_ReadPlusOneCopy(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        QFile file(f.bmpPath);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        QImage image(kW, kH, QImage::Format_RGB32);
        const qsizetype n = qMin<qsizetype>(bytes.size(), image.sizeInBytes());
        std::memcpy(image.bits(), bytes.constData(), size_t(n));
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadPlusOneCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

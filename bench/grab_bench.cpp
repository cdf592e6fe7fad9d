// Whole-screen reads (what GrabDesktop does) against a plain copy of a frame of the same size.
// Needs an X server: scripts/run-x11-tests.sh --bench BUILD_DIR runs it at 1920x1080 and 3840x2160.

#include "platform/x11/X11ScreenReader.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

QSize Screen()
{
    return snap::TX11ScreenReader().ScreenSize();
}

std::size_t FrameBytes()
{
    const QSize s = Screen();
    return static_cast<std::size_t>(s.width()) * static_cast<std::size_t>(s.height()) * 4;
}

void Grab(benchmark::State& state, snap::TX11ScreenReader::EPath path)
{
    snap::TX11ScreenReader reader(path);
    const QRect all(QPoint(0, 0), reader.ScreenSize());
    for (auto _ : state) {
        QImage image = reader.Grab(all);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FrameBytes()));
    state.SetLabel(QStringLiteral("%1x%2").arg(all.width()).arg(all.height()).toStdString());
}

void BM_GrabDesktopSharedMemory(benchmark::State& state)
{
    Grab(state, snap::TX11ScreenReader::EPath::Auto);
}

void BM_GrabDesktopCoreRequest(benchmark::State& state)
{
    Grab(state, snap::TX11ScreenReader::EPath::CoreOnly);
}

// The copy limit: one memcpy of a frame between two buffers that stay allocated.
void BM_MemcpyFrame(benchmark::State& state)
{
    const std::size_t bytes = FrameBytes();
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A copy into a new image each time, as every grab must hand out a bitmap of its own.
void BM_MemcpyIntoNewImage(benchmark::State& state)
{
    const QSize size = Screen();
    const std::size_t bytes = FrameBytes();
    std::vector<unsigned char> from(bytes, 1);
    for (auto _ : state) {
        QImage image(size, QImage::Format_RGB32);
        std::memcpy(image.bits(), from.data(), bytes);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

BENCHMARK(BM_GrabDesktopSharedMemory)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabDesktopCoreRequest)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyIntoNewImage)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

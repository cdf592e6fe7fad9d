// Whole-screen reads (what GrabDesktop does) against a plain copy of a frame of the same size:
// one after another with each image let go (the segment is reused), and with the previous image
// still held, as by the window of the capture before (a new segment each time). A desktop capture
// announces its grab when the program has left the screen and the wait before the grab begins
// (Delay Time / 2, 400 ms by default), and the reader readies the segment in that wait; the
// held case is timed both so (the wait untimed, as the user waits it anyway) and without the
// announcement, as with Delay Time 0. Prints the ratios to memcpy the goal (<= 1.3x) is judged by,
// and the floor any X client has on this machine: a bare read with nothing around it.
// Needs an X server: scripts/run-x11-tests.sh --bench BUILD_DIR runs it at 1920x1080 and 3840x2160.

#include "BenchRatio.h"
#include "platform/x11/X11ScreenReader.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/shm.h>
#include <vector>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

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

void Grab(benchmark::State& state, snap::TX11ScreenReader::EPath path, bool holdPrevious = false,
          bool announced = false)
{
    snap::TX11ScreenReader reader(path);
    const QRect all(QPoint(0, 0), reader.ScreenSize());
    // Every image stays, as the capture windows left open do; a bounded count of them.
    std::vector<QImage> held;
    for (auto _ : state) {
        if (announced) {
            state.PauseTiming();
            reader.PrepareGrab(all);
            // The capture's wait: far longer than the server's work on the segment.
            reader.Sync();
            state.ResumeTiming();
        }
        QImage image = reader.Grab(all);
        benchmark::DoNotOptimize(image.constBits());
        if (holdPrevious)
            held.push_back(std::move(image));
    }
    held.clear(); // after the timed loop
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FrameBytes()));
    state.SetLabel(QStringLiteral("%1x%2").arg(all.width()).arg(all.height()).toStdString());
}

void BM_GrabDesktopSharedMemory(benchmark::State& state)
{
    Grab(state, snap::TX11ScreenReader::EPath::Auto);
}

void BM_GrabDesktopPreviousHeld(benchmark::State& state)
{
    Grab(state, snap::TX11ScreenReader::EPath::Auto, true);
}

void BM_GrabDesktopPreviousHeldAnnounced(benchmark::State& state)
{
    Grab(state, snap::TX11ScreenReader::EPath::Auto, true, true);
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

// A copy into memory that another frame's window then keeps, faulted and written beforehand as
// a readied segment is: what a held grab can be at best, the destination new memory each time.
void BM_MemcpyIntoHeldFrame(benchmark::State& state)
{
    const std::size_t bytes = FrameBytes();
    std::vector<unsigned char> from(bytes, 1);
    std::vector<void*> held;
    for (auto _ : state) {
        state.PauseTiming();
        void* to = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (to == MAP_FAILED) {
            state.SkipWithError("no memory for a frame");
            break;
        }
        std::memset(to, 0, bytes);
        held.push_back(to);
        state.ResumeTiming();
        std::memcpy(to, from.data(), bytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    for (void* p : held)
        munmap(p, bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The floor of any X client's read: one ShmGetImage of the screen into a segment attached
// beforehand, on a connection of its own with nothing else on it, the reply spun for. What the
// server's copy and one round trip cost on this machine; no image, no ordering, no checks.
void BM_BareShmRead(benchmark::State& state)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_setup_t* setup = xcb_connection_has_error(c) ? nullptr : xcb_get_setup(c);
    if (!setup) {
        xcb_disconnect(c);
        state.SkipWithError("no X connection");
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const std::size_t bytes = FrameBytes();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) {
        xcb_disconnect(c);
        state.SkipWithError("no shared memory");
        return;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<std::uint32_t>(id), 0));
    for (auto _ : state) {
        if (error)
            break;
        const auto cookie =
            xcb_shm_get_image(c, screen->root, 0, 0, screen->width_in_pixels,
                              screen->height_in_pixels, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0);
        xcb_flush(c);
        void* reply = nullptr;
        while (!xcb_poll_for_reply(c, cookie.sequence, &reply, &error)) {
        }
        std::free(reply);
        benchmark::DoNotOptimize(memory);
        benchmark::ClobberMemory();
    }
    if (error)
        state.SkipWithError("the server refused the read");
    std::free(error);
    shmdt(memory);
    xcb_disconnect(c);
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
BENCHMARK(BM_GrabDesktopPreviousHeld)->Iterations(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabDesktopPreviousHeldAnnounced)
    ->Iterations(16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabDesktopCoreRequest)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareShmRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyIntoHeldFrame)->Iterations(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyIntoNewImage)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    snap::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const QSize s = Screen();
    std::printf("screen %dx%d\n", s.width(), s.height());
    snap::bench::Ratio(reporter, "grab / memcpy", "BM_GrabDesktopSharedMemory", "BM_MemcpyFrame",
                       1.3);
    snap::bench::Ratio(reporter, "grab, previous held, readied in the wait / memcpy",
                       "BM_GrabDesktopPreviousHeldAnnounced", "BM_MemcpyFrame", 1.3);
    snap::bench::Ratio(reporter, "grab, previous held, readied / memcpy into a held frame",
                       "BM_GrabDesktopPreviousHeldAnnounced", "BM_MemcpyIntoHeldFrame", 0);
    snap::bench::Ratio(reporter, "grab, previous held, Delay Time 0 / memcpy",
                       "BM_GrabDesktopPreviousHeld", "BM_MemcpyFrame", 0);
    snap::bench::Ratio(reporter, "bare X read, the server's floor / memcpy", "BM_BareShmRead",
                       "BM_MemcpyFrame", 0);
    snap::bench::Ratio(reporter, "grab / bare X read", "BM_GrabDesktopSharedMemory",
                       "BM_BareShmRead", 0);
    snap::bench::Ratio(reporter, "grab / memcpy into new image", "BM_GrabDesktopSharedMemory",
                       "BM_MemcpyIntoNewImage", 0);
    benchmark::Shutdown();
    return reporter.ExitCode();
}

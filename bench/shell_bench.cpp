// The main window's wait: a delay of 0 processes the pending messages once and returns.

#include "capture/CaptureController.h"
#include "shell/Main.h"
#include "support/FakeServices.h"
#include "toolkit/forms/Forms.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Time moves only when the program waits, so the creation's two seconds cost nothing.
class TInstantClock : public snap::IClock {
public:
    std::uint32_t Tick() override { return now; }
    void WaitForEvents(std::uint32_t ms) override { now += ms; }
    std::uint32_t now = 0;
};

void BM_CaptureDelayZero(benchmark::State& state)
{
    snap::TApplication app;
    snap::TScreen screen;
    QTemporaryDir dir;
    app.SetExeName(dir.path() + "/snapholme32");
    app.SetClock(std::make_unique<TInstantClock>());
    snap::TFakeServices fakes;
    snap::TMainForm form(fakes.services);
    form.show();
    QCoreApplication::processEvents();
    app.SetClock(nullptr);
    for (auto _ : state)
        snap::TCaptureController::Delay(app.Clock(), 0);
}
BENCHMARK(BM_CaptureDelayZero);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

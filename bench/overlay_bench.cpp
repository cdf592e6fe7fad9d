// The rectangle overlay on a real X server: from its creation (the screen frozen) until the X
// server shows the frozen picture on the whole screen, and one step of the band. A solid window
// gives the picture to freeze and is repainted in another colour before the overlay shows, so
// the screen shows the first colour again only once the overlay's content is there.
// QT_QPA_PLATFORM=offscreen runs the client-side parts alone on a fake 3840x2160 screen.
// The overlay over all monitors counts from the capture's start, the monitors asked included:
// run on a screen split into monitors (scripts/run-benchmarks.sh: two 4K monitors side by side).

#include "BenchRatio.h"
#include "ScreenProbe.h"
#include "capture/CaptureSpace.h"
#include "capture/capture2.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenReader.h"
#include "support/FakeServices.h"
#include "toolkit/forms/Forms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<snap::IScreenReader> reader;
std::unique_ptr<snap::IMonitors> monitors;
constexpr QRgb kFrozen = 0x3080c0;
constexpr QRgb kBeneath = 0xc05010;

bool OnX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Knows when its first paint has run.
class TTimedForm2 : public snap::TForm2 {
public:
    using snap::TForm2::TForm2;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        snap::TForm2::paintEvent(event);
        painted = true;
    }
};

void Label(benchmark::State& state)
{
    state.SetLabel(QStringLiteral("%1x%2 %3")
                       .arg(snap::Screen->Width())
                       .arg(snap::Screen->Height())
                       .arg(QGuiApplication::platformName())
                       .toStdString());
}

// The frozen copy alone: the client-side screen read.
void BM_FreezeScreen(benchmark::State& state)
{
    const QRect all(0, 0, snap::Screen->Width(), snap::Screen->Height());
    for (auto _ : state) {
        QImage image = reader->Grab(all);
        benchmark::DoNotOptimize(image.constBits());
    }
    Label(state);
}

// Creation (the freeze), show, until nine points of the screen show the frozen picture.
void BM_OverlayOnScreen(benchmark::State& state)
{
    if (!OnX()) {
        state.SkipWithError("needs a real X server");
        return;
    }
    snap::bench::TSolidWindow solid;
    for (auto _ : state) {
        solid.Show(kFrozen);
        QElapsedTimer clock;
        clock.start();
        auto form = std::make_unique<TTimedForm2>(*reader);
        // The change beneath is the bench's own work, not the overlay's: not counted.
        const qint64 before = clock.nsecsElapsed();
        solid.Fill(kBeneath);
        const qint64 fill = clock.nsecsElapsed() - before;
        form->show();
        bool shown = false;
        while (!(shown = snap::bench::ScreenShows(kFrozen)) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(clock.nsecsElapsed() - fill) / 1e9);
        if (!shown) {
            state.SkipWithError("the frozen picture never reached the screen");
            break;
        }
        form.reset();
        solid.Hide();
        QCoreApplication::processEvents();
    }
    Label(state);
}

// As a capture on all monitors does it: the monitors asked, then the overlay over their bounding
// box, until nine points of the whole X screen show the frozen picture.
void BM_OverlayOnScreenAllMonitors(benchmark::State& state)
{
    if (!OnX()) {
        state.SkipWithError("needs a real X server");
        return;
    }
    snap::bench::TSolidWindow solid;
    QRect covered;
    for (auto _ : state) {
        solid.Show(kFrozen);
        QElapsedTimer clock;
        clock.start();
        const snap::TCaptureSpace space = snap::TCaptureSpace::Choose(
            snap::TCaptureOn::AllMonitors, monitors->Monitors(), QPoint(), reader->ScreenSize());
        auto form = std::make_unique<TTimedForm2>(*reader, space);
        const qint64 before = clock.nsecsElapsed();
        solid.Fill(kBeneath);
        const qint64 fill = clock.nsecsElapsed() - before;
        form->show();
        bool shown = false;
        while (!(shown = snap::bench::ScreenShows(kFrozen)) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(clock.nsecsElapsed() - fill) / 1e9);
        covered = space.Bounds();
        if (!shown) {
            state.SkipWithError("the frozen picture never reached the whole screen");
            break;
        }
        form.reset();
        solid.Hide();
        QCoreApplication::processEvents();
    }
    state.SetLabel(QStringLiteral("monitors: %1, %2x%3")
                       .arg(monitors->Monitors().size())
                       .arg(covered.width())
                       .arg(covered.height())
                       .toStdString());
}

// Construction, show, and the first paint event (not yet on the screen).
void BM_OverlayUntilFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        TTimedForm2 form(*reader);
        form.show();
        while (!form.painted && form.isVisible())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        form.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        // Where the window system draws the frozen picture itself there is no paint to wait for.
        if (!form.painted) {
            state.SkipWithError("no paint event: the window system draws the overlay");
            break;
        }
    }
    Label(state);
}

// One pointer move while dragging: erase and redraw the band, until the server has it.
void BM_BandStep(benchmark::State& state)
{
    TTimedForm2 form(*reader);
    form.show();
    QCoreApplication::processEvents();
    auto send = [&](QEvent::Type type, QPoint p) {
        QMouseEvent e(type, QPointF(p), QPointF(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(100, 100));
    int step = 0;
    snap::bench::TSolidWindow sync;
    for (auto _ : state) {
        ++step;
        send(QEvent::MouseMove, QPoint(1500 + (step & 63), 900 + (step & 31)));
        QCoreApplication::processEvents();
        if (OnX())
            sync.Sync();
    }
    form.hide();
    Label(state);
}

} // namespace

BENCHMARK(BM_FreezeScreen)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayOnScreenAllMonitors)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayUntilFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandStep)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "overlay_bench needs an X display (scripts/run-benchmarks.sh "
                                 "starts one), or QT_QPA_PLATFORM=offscreen\n");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    snap::TScreen screen;
    if (OnX()) {
        reader = std::make_unique<snap::TX11ScreenReader>();
        monitors = std::make_unique<snap::TX11Monitors>();
    } else {
        auto fake = std::make_unique<snap::TFakeScreenReader>();
        fake->image = QImage(3840, 2160, QImage::Format_RGB32);
        fake->image.fill(qRgb(40, 90, 160));
        reader = std::move(fake);
    }
    screen.SetSizeSource([] { return reader->ScreenSize(); });
    benchmark::Initialize(&argc, argv);
    snap::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double onScreen = reporter.Get("BM_OverlayOnScreen");
    if (reporter.Judged("overlay on the screen", "BM_OverlayOnScreen"))
        std::printf("GOAL  overlay on the screen at %dx%d: %.2f ms (goal <= 30 ms at 4K)%s\n",
                    snap::Screen->Width(), snap::Screen->Height(), onScreen,
                    snap::Screen->Width() < 3840 ? ""
                    : onScreen <= 30             ? " met"
                                                 : " NOT MET");
    // Two monitors of 4K each or more: the goal of the overlay over all of them.
    const QList<snap::TMonitor> all = monitors ? monitors->Monitors() : QList<snap::TMonitor>();
    int large = 0;
    for (const snap::TMonitor& m : all)
        large += m.Geometry.width() >= 3840 && m.Geometry.height() >= 2160;
    const double onAll = reporter.Get("BM_OverlayOnScreenAllMonitors");
    if (reporter.Judged("overlay on all monitors", "BM_OverlayOnScreenAllMonitors"))
        std::printf("GOAL  overlay on all %lld monitors from the capture's start: %.2f ms (goal <= "
                    "45 ms with two 4K monitors)%s\n",
                    static_cast<long long>(all.size()), onAll,
                    large < 2     ? ""
                    : onAll <= 45 ? " met"
                                  : " NOT MET");
    benchmark::Shutdown();
    monitors.reset();
    reader.reset();
    return reporter.ExitCode();
}

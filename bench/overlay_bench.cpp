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
#include "capture/Loupe.h"
#include "capture/capture2.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenReader.h"
#include "support/FakeServices.h"
#include "toolkit/forms/Forms.h"

#include <QApplication>
#include <QCursor>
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

// Whether the screen shows the loupe's centre-cell outline at its place (device pixels).
bool LoupeShownAt(const QRect& place)
{
    xcb_connection_t* conn = snap::x11::Connection();
    xcb_screen_t* screen = snap::x11::DefaultScreen();
    const QPoint at = place.topLeft() + snap::LoupeCentreCell() - QPoint(snap::kLoupeZoom / 2, 0);
    auto reply = snap::x11::Reply(
        xcb_get_image_reply(conn,
                            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                          std::int16_t(at.x()), std::int16_t(at.y()), 1, 1, ~0u),
                            nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < 3)
        return false;
    const std::uint8_t* p = xcb_get_image_data(reply.get());
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// As BM_OverlayOnScreen with the loupe on: until the frozen picture and the loupe are both there.
void BM_OverlayOnScreenWithLoupe(benchmark::State& state)
{
    if (!OnX()) {
        state.SkipWithError("needs a real X server");
        return;
    }
    snap::bench::TSolidWindow solid;
    const QSize size = solid.Size();
    const QPoint pointer(size.width() / 3, size.height() / 3);
    QCursor::setPos(pointer);
    const QRect place = snap::PlaceLoupe(pointer, snap::LoupeSize(1.0), QRect(QPoint(), size), 24);
    for (auto _ : state) {
        solid.Show(kFrozen);
        QElapsedTimer clock;
        clock.start();
        auto form = std::make_unique<TTimedForm2>(*reader);
        form->UseLoupe(true);
        const qint64 before = clock.nsecsElapsed();
        solid.Fill(kBeneath);
        const qint64 fill = clock.nsecsElapsed() - before;
        form->show();
        bool shown = false;
        while (!(shown = snap::bench::ScreenShows(kFrozen) && LoupeShownAt(place)) &&
               clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(clock.nsecsElapsed() - fill) / 1e9);
        if (!shown) {
            state.SkipWithError("the frozen picture and the loupe never both reached the screen");
            break;
        }
        form.reset();
        solid.Hide();
        QCoreApplication::processEvents();
    }
    Label(state);
}

// A real pointer motion (a warp by another client) until the loupe shows on the screen at its
// new place and has gone from the old one.
void BM_LoupeStep(benchmark::State& state)
{
    if (!OnX()) {
        state.SkipWithError("needs a real X server");
        return;
    }
    snap::bench::TSolidWindow solid;
    solid.Show(kFrozen);
    const QSize size = solid.Size();
    const QRect monitor(QPoint(), size);
    const QSize loupe = snap::LoupeSize(1.0);
    // Between two points far enough apart that the two places do not overlap.
    const QPoint points[2] = {QPoint(size.width() / 4, size.height() / 4),
                              QPoint(size.width() / 4 + loupe.width() + 40, size.height() / 4)};
    xcb_connection_t* conn = snap::x11::Connection();
    xcb_window_t root = snap::x11::DefaultScreen()->root;
    // The pointer where the last run left it is where this one starts.
    static int step = 0;
    xcb_warp_pointer(conn, XCB_NONE, root, 0, 0, 0, 0, std::int16_t(points[step & 1].x()),
                     std::int16_t(points[step & 1].y()));
    solid.Sync();
    TTimedForm2 form(*reader);
    form.UseLoupe(true);
    form.show();
    QElapsedTimer wait;
    wait.start();
    const QRect first = snap::PlaceLoupe(points[step & 1], loupe, monitor, 24);
    while (!LoupeShownAt(first) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    for (auto _ : state) {
        const QPoint to = points[++step & 1];
        const QRect from = snap::PlaceLoupe(points[step & 1 ? 0 : 1], loupe, monitor, 24);
        const QRect place = snap::PlaceLoupe(to, loupe, monitor, 24);
        QElapsedTimer clock;
        clock.start();
        xcb_warp_pointer(conn, XCB_NONE, root, 0, 0, 0, 0, std::int16_t(to.x()),
                         std::int16_t(to.y()));
        xcb_flush(conn);
        bool shown = false;
        while (!(shown = LoupeShownAt(place) && !LoupeShownAt(from)) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the loupe never moved on the screen");
            break;
        }
    }
    form.hide();
    Label(state);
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
BENCHMARK(BM_OverlayOnScreenWithLoupe)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoupeStep)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    const double withLoupe = reporter.Get("BM_OverlayOnScreenWithLoupe");
    if (reporter.Judged("overlay on the screen with the loupe", "BM_OverlayOnScreenWithLoupe"))
        std::printf("GOAL  overlay and loupe on the screen at %dx%d: %.2f ms (goal <= 30 ms at "
                    "4K)%s\n",
                    snap::Screen->Width(), snap::Screen->Height(), withLoupe,
                    snap::Screen->Width() < 3840 ? ""
                    : withLoupe <= 30            ? " met"
                                                 : " NOT MET");
    const double loupeStep = reporter.Get("BM_LoupeStep");
    if (reporter.Judged("pointer motion to the loupe on the screen", "BM_LoupeStep"))
        std::printf("GOAL  pointer motion to the loupe on the screen at %dx%d: %.2f ms (goal <= 8 "
                    "ms at 4K)%s\n",
                    snap::Screen->Width(), snap::Screen->Height(), loupeStep,
                    snap::Screen->Width() < 3840 ? ""
                    : loupeStep <= 8             ? " met"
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

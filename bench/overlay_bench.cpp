// The rectangle overlay: from its creation (the screen frozen) to its first paint on the screen,
// and one step of the band. Offscreen on a fake 3840x2160 screen by default; with
// QT_QPA_PLATFORM=xcb it reads and covers the real X screen.

#include "capture/capture2.h"
#include "toolkit/forms/Forms.h"
#include "support/FakeServices.h"
#include "platform/x11/X11ScreenReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<snap::IScreenReader> reader;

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

// The frozen copy alone: the screen read every overlay starts with.
void BM_FreezeScreen(benchmark::State& state)
{
    const QRect all(0, 0, snap::Screen->Width(), snap::Screen->Height());
    for (auto _ : state) {
        QImage image = reader->Grab(all);
        benchmark::DoNotOptimize(image.constBits());
    }
    Label(state);
}

// Construction, show, and the first paint of the whole copy.
void BM_OverlayUntilFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        TTimedForm2 form(*reader);
        form.show();
        while (!form.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        form.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    Label(state);
}

// One pointer move while dragging: erase and redraw the band, repaint its edges.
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
    for (auto _ : state) {
        ++step;
        send(QEvent::MouseMove, QPoint(1500 + (step & 63), 900 + (step & 31)));
        QCoreApplication::processEvents();
    }
    form.hide();
    Label(state);
}

} // namespace

BENCHMARK(BM_FreezeScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayUntilFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandStep)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    snap::TScreen screen;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        reader = std::make_unique<snap::TX11ScreenReader>();
    } else {
        auto fake = std::make_unique<snap::TFakeScreenReader>();
        fake->image = QImage(3840, 2160, QImage::Format_RGB32);
        fake->image.fill(qRgb(40, 90, 160));
        reader = std::move(fake);
    }
    screen.SetSizeSource([] { return reader->ScreenSize(); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reader.reset();
    return 0;
}

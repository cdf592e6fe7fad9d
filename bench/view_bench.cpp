// A 4K picture in an image window zoomed to 8x, filling a 4K screen: one scroll step (a wheel
// notch, three lines of 16 pixels) until the X server shows the picture at its new place, read
// back from the screen at points across the view. Each picture pixel's colour says where it is,
// so every step changes what those points show. Beside it, the repaint alone (the paint event
// run at once, nothing waited for).

#include "BenchRatio.h"
#include "formats/graphics/Bitmap.h"
#include "platform/x11/X11Connection.h"
#include "shell/Main.h"
#include "support/FakeServices.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <xcb/xcb.h>

namespace {

bool OnX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QImage PositionPicture(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x & 255, y & 255, ((x >> 8) & 15) | (((y >> 8) & 15) << 4));
    }
    return img;
}

// The main window filling the screen, one image window maximized in it at 8x.
struct TView {
    QTemporaryDir folder;
    std::unique_ptr<snap::TFakeServices> fakes = std::make_unique<snap::TFakeServices>();
    std::unique_ptr<snap::TMainForm> form;
    snap::TMDIChild* child = nullptr;
    QImage picture;

    TView()
    {
        snap::Application->SetExeName(folder.path() + QStringLiteral("/snapholme32"));
        form = std::make_unique<snap::TMainForm>(fakes->services);
        form->show();
        // Start-up holds the window for two seconds (the splash's time) and then centres it.
        Settle(2500);
        form->showMaximized();
        Settle(500);
        form->Item(snap::TMainItem::FileNewItem)->trigger();
        child = form->ActiveMDIChild();
        if (!child)
            return;
        picture = PositionPicture(3840, 2160);
        child->Image1->Picture().Take(std::make_unique<snap::TBitmap>(picture));
        child->SubWindow()->showMaximized();
        for (int i = 0; i < 3; ++i)
            child->ZoomIn();
        child->HorzScrollBar->setValue(child->HorzScrollBar->maximum() / 3);
        child->VertScrollBar->setValue(0);
        Settle(300);
    }
    static void Settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Whether points across the view show the picture pixels the window puts there.
    bool ScreenShowsView() const
    {
        xcb_connection_t* conn = snap::x11::Connection();
        xcb_screen_t* screen = snap::x11::DefaultScreen();
        const snap::TViewMapping mapping = child->Mapping();
        const QWidget* top = child->Image1->window();
        xcb_get_image_cookie_t cookies[9];
        QRgb expected[9];
        int n = 0;
        for (int fy : {1, 2, 3})
            for (int fx : {1, 2, 3}) {
                const QPoint local(child->Image1->width() * fx / 4,
                                   child->Image1->height() * fy / 4);
                const QPoint inWindow = child->Image1->mapTo(top, local);
                const std::optional<QPoint> pixel = mapping.PixelAt(QPointF(inWindow));
                if (!pixel)
                    return false;
                expected[n] = picture.pixel(*pixel);
                const QPoint global = child->Image1->mapToGlobal(local);
                cookies[n++] =
                    xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                  std::int16_t(global.x()), std::int16_t(global.y()), 1, 1, ~0u);
            }
        bool all = true;
        for (int i = 0; i < n; ++i) {
            auto reply = snap::x11::Reply(xcb_get_image_reply(conn, cookies[i], nullptr));
            if (!reply || xcb_get_image_data_length(reply.get()) < 3) {
                all = false;
                continue;
            }
            const std::uint8_t* p = xcb_get_image_data(reply.get());
            // Z-pixmap at depth 24 on a little-endian server: blue, green, red.
            if (qRgb(p[2], p[1], p[0]) != (expected[i] | 0xff000000u))
                all = false;
        }
        return all;
    }

    // The next wheel notch down, back to the top at the end.
    void Step()
    {
        QScrollBar* bar = child->VertScrollBar;
        const int next = bar->value() + 3 * bar->singleStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
    }
};

std::unique_ptr<TView> view;

void Label(benchmark::State& state)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    state.SetLabel(QStringLiteral("%1x%2 view %3x%4 zoom %5")
                       .arg(screen.width())
                       .arg(screen.height())
                       .arg(view->child->Image1->width())
                       .arg(view->child->Image1->height())
                       .arg(view->child->ZoomFactor())
                       .toStdString());
}

// From the step until the screen shows the picture at its new place.
void BM_ZoomedScrollStepOnScreen(benchmark::State& state)
{
    if (!OnX()) {
        state.SkipWithError("needs a real X server");
        return;
    }
    if (!view->child || view->child->ZoomFactor() != 8.0) {
        state.SkipWithError("no image window at 8x");
        return;
    }
    // The first view on the screen, untimed.
    QElapsedTimer wait;
    wait.start();
    while (!view->ScreenShowsView() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        view->Step();
        bool shown = false;
        while (!(shown = view->ScreenShowsView()) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the scrolled picture never reached the screen");
            break;
        }
    }
    Label(state);
}

// The repaint of the whole view alone, in the program.
void BM_ZoomedScrollStepPaint(benchmark::State& state)
{
    if (!view->child) {
        state.SkipWithError("no image window");
        return;
    }
    for (auto _ : state) {
        view->Step();
        view->child->Image1->repaint();
    }
    Label(state);
}

} // namespace

BENCHMARK(BM_ZoomedScrollStepOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomedScrollStepPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "view_bench needs an X display (scripts/run-benchmarks.sh "
                                 "starts one), or QT_QPA_PLATFORM=offscreen\n");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication qapp(argc, argv);
    snap::TApplication app;
    snap::TScreen screen;
    app.Title = QStringLiteral("Snapholme");
    snap::TMessageSeam::Install();
    view = std::make_unique<TView>();
    benchmark::Initialize(&argc, argv);
    snap::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double step = reporter.Get("BM_ZoomedScrollStepOnScreen");
    const QSize size = QGuiApplication::primaryScreen()->size();
    if (reporter.Judged("scroll step at 8x zoom on the screen", "BM_ZoomedScrollStepOnScreen"))
        std::printf("GOAL  scroll step at 8x zoom of a 4K picture on the screen at %dx%d: %.2f "
                    "ms (goal <= 16 ms at 4K)%s\n",
                    size.width(), size.height(), step,
                    size.width() < 3840 ? ""
                    : step <= 16        ? " met"
                                        : " NOT MET");
    benchmark::Shutdown();
    view.reset();
    snap::TMessageSeam::Remove();
    return reporter.ExitCode();
}

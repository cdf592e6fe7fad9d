// The screen read on Wayland, from the program's request to the pixels in its memory: the
// compositor's screen copy on the reader's own connection against whole-process grim (PPM and
// PNG) and against a direct call of the desktop portal, in interleaved rounds over the same
// screen; where each read's time goes; and a reader's first read, whose buffer the compositor
// has not mapped yet, without and with the grab preparation; beside them the whole Capture
// Desktop command through the main window at Delay Time 0 (the window stepping aside, the read,
// the new image window, the window coming back), with the services the loader picks. Run in a
// Wayland session by scripts/run-wayland-tests.sh --bench.
//   wayland_bench [ROUNDS]

#include "capture/IDlgUt.h"
#include "documents/Childwin.h"
#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Graphics.h"
#include "platform/loader/PlatformLoader.h"
#include "platform/wayland/PortalScreenReader.h"
#include "platform/wayland/WlrScreenReader.h"
#include "shell/Main.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include "BenchRatio.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace snap;

namespace {

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QImage GrimImage()
{
    QProcess p;
    p.start(QStringLiteral("grim"),
            {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    p.waitForFinished(20000);
    return QImage::fromData(p.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
}

// The program's main window with the services the loader picks, Delay Time 0, every box
// recorded instead of shown.
class TProgram {
public:
    TProgram()
    {
        app.Title = QStringLiteral("Snapholme");
        app.SetExeName(dir.path() + QStringLiteral("/snapholme32"));
        QFile ini(dir.path() + QStringLiteral("/Snapholme.Ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Program Options]\nDelay Time=0\n");
        ini.close();
        TMessageSeam::Install();
        form = std::make_unique<TMainForm>(LoadPlatformServices());
        TMainDialogs dialogs;
        dialogs.InfoDlg = &info;
        form->HandOver(dialogs);
        form->show();
        form->activateWindow();
        Until([&] { return form->isActiveWindow(); });
    }
    ~TProgram()
    {
        form.reset();
        TMessageSeam::Remove();
    }
    static bool Until(const std::function<bool()>& done, int limitMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    }
    // Capture Desktop from its menu item until the new window is there and the main window is
    // back; false on an error box or a time-out. The new window is closed after the clock.
    bool CaptureDesktop(double* ms)
    {
        QElapsedTimer clock;
        clock.start();
        form->Item(TMainItem::Desktop1)->trigger();
        const bool done = Until([&] {
            return (form->MDIChildCount() == 1 && form->isVisible()) ||
                   !TMessageSeam::Shown().isEmpty();
        });
        *ms = double(clock.nsecsElapsed()) / 1e6;
        const bool ok = done && TMessageSeam::Shown().isEmpty();
        if (!TMessageSeam::Shown().isEmpty())
            std::fprintf(stderr, "capture: %s\n", qPrintable(TMessageSeam::Shown().first().Text));
        TMessageSeam::Shown().clear();
        while (form->MDIChildCount() > 0) {
            TMDIChild* child = form->MDIChildren(0);
            if (!child || !child->SubWindow()->close())
                break;
            QCoreApplication::processEvents();
        }
        TMessageSeam::Shown().clear();
        return ok;
    }

private:
    QTemporaryDir dir;
    TApplication app;
    TScreen screen;
    TInfoDlg info;

public:
    std::unique_ptr<TMainForm> form;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    QString why;
    std::unique_ptr<TWlrScreenReader> wlr = TWlrScreenReader::Open(&why);
    if (!wlr)
        std::fprintf(stderr, "no screen copy: %s\n", qPrintable(why));
    TPortalScreenReader portal;
    const QSize size = wlr ? wlr->ScreenSize() : portal.ScreenSize();
    const QRect all(QPoint(0, 0), size);
    std::map<std::string, std::vector<double>> t;

    // A figure is worth nothing if the pixels are not the screen's.
    bool same = false;
    if (wlr) {
        try {
            same = wlr->Grab(all) == GrimImage();
        } catch (const Exception& e) {
            std::fprintf(stderr, "screen copy failed: %s\n", e.what());
        }
    }

    const auto grim = [&](const char* name, QStringList args) {
        QElapsedTimer clock;
        clock.start();
        // A failed run has no time: its ratios then say so instead of showing a figure.
        if (QProcess::execute(QStringLiteral("grim"), args) != 0)
            std::fprintf(stderr, "%s failed\n", name);
        else
            t[name].push_back(Ms(clock));
    };
    const auto direct = [&](bool save) {
        if (!wlr)
            return;
        QElapsedTimer clock;
        clock.start();
        QImage image = wlr->Grab(all);
        const TWlrScreenReader::TTimes parts = wlr->LastTimes();
        if (save) {
            TPicture picture;
            picture.Take(std::make_unique<TBitmap>(std::move(image)));
            QElapsedTimer saving;
            saving.start();
            picture.SaveToFile(dir.filePath(QStringLiteral("capture.bmp")));
            t["  save BMP"].push_back(Ms(saving));
            t["screen copy+save"].push_back(Ms(clock));
            return;
        }
        const double total = Ms(clock);
        t["screen copy"].push_back(total);
        t["  compositor's copy"].push_back(parts.compositor);
        t["  copy out of memory"].push_back(parts.copy);
        t["  rest"].push_back(total - parts.compositor - parts.copy);
    };
    const auto viaPortal = [&] {
        QElapsedTimer clock;
        clock.start();
        const QImage image = portal.Grab(all);
        const double total = Ms(clock);
        const TPortalScreenshot::TTimes parts = portal.Portal().LastTimes();
        t["portal"].push_back(total);
        t["  portal round trip"].push_back(parts.portal);
        t["  read file"].push_back(parts.read);
        t["  decode PNG"].push_back(parts.decode);
    };
    // A reader of its own each time: the compositor maps a new buffer at its first copy.
    const auto first = [&](bool prepared) {
        std::unique_ptr<TWlrScreenReader> fresh = TWlrScreenReader::Open();
        if (!fresh)
            return;
        // As in a capture: the preparation, then the wait before the grab.
        if (prepared)
            fresh->PrepareGrab(all);
        QThread::msleep(100);
        QElapsedTimer clock;
        clock.start();
        fresh->Grab(all);
        t[prepared ? "first read, prepared" : "first read, new buffer"].push_back(Ms(clock));
    };
    TProgram program;
    const auto command = [&] {
        double ms = 0;
        if (program.CaptureDesktop(&ms))
            t["Capture Desktop command"].push_back(ms);
    };
    const std::vector<std::function<void()>> runs = {
        command,
        [&] { grim("grim PNG", {dir.filePath(QStringLiteral("g.png"))}); },
        [&] {
            grim("grim -t ppm", {QStringLiteral("-t"), QStringLiteral("ppm"),
                                 dir.filePath(QStringLiteral("g.ppm"))});
        },
        [&] { direct(false); },
        [&] { direct(true); },
        viaPortal,
        [&] { first(false); },
        [&] { first(true); },
    };
    try {
        // One warm-up of each, then rounds in a rotating order so that no tool always runs
        // first or after the same one.
        for (const auto& run : runs)
            run();
        t.clear();
        for (int r = 0; r < rounds; ++r)
            for (std::size_t i = 0; i < runs.size(); ++i)
                runs[(i + std::size_t(r)) % runs.size()]();
    } catch (const Exception& e) {
        std::fprintf(stderr, "capture failed: %s\n", e.what());
        return 1;
    }

    std::printf("screen %dx%d, %d rounds, medians in ms; screen copy equals grim: %s\n",
                size.width(), size.height(), rounds, same ? "yes" : "NO");
    int status = same ? 0 : 1;
    const auto median = [&](const char* name) { return snap::bench::Median(t[name]); };
    for (const char* name :
         {"grim -t ppm", "grim PNG", "portal", "  portal round trip", "  read file", "  decode PNG",
          "screen copy", "  compositor's copy", "  copy out of memory", "  rest",
          "screen copy+save", "  save BMP", "first read, new buffer", "first read, prepared",
          "Capture Desktop command"})
        std::printf("  %-24s %8.2f\n", name, median(name));
    const auto goal = [&](const char* what, const char* ours, const char* base, double limit) {
        const double a = median(ours), b = median(base);
        if (a <= 0 || b <= 0) {
            std::printf("RATIO %-28s %s did not run: NOT MET\n", what, a <= 0 ? ours : base);
            status = 1;
            return;
        }
        const bool met = a / b <= limit;
        std::printf("RATIO %-28s %8.2f ms / %8.2f ms = %5.2fx (goal <= %.1fx) %s\n", what, a, b,
                    a / b, limit, met ? "met" : "NOT MET");
    };
    goal("screen copy / grim -t ppm", "screen copy", "grim -t ppm", 0.5);
    goal("screen copy / portal", "screen copy", "portal", 0.2);
    return status;
}

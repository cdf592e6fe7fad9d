// Capture on Wayland through the desktop portal beside whole-process grim (PNG and PPM), in
// interleaved rounds, and where the capture's time goes: the portal's round trip (its backend
// runs grim itself and writes a PNG), reading the file, decoding it, cutting the primary
// monitor's part, and Save as a bitmap file. Run in a Wayland session by
// scripts/run-wayland-tests.sh --bench.
//   wayland_bench [ROUNDS]

#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Graphics.h"
#include "platform/wayland/PortalScreenReader.h"
#include "toolkit/core/Exceptions.h"

#include "BenchRatio.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    TPortalScreenReader reader;
    const QSize size = reader.ScreenSize();
    std::map<std::string, std::vector<double>> t;

    const auto grim = [&](const char* name, QStringList args) {
        QElapsedTimer clock;
        clock.start();
        // A failed run has no time: its ratios then say so instead of showing a figure.
        if (QProcess::execute(QStringLiteral("grim"), args) != 0)
            std::fprintf(stderr, "%s failed\n", name);
        else
            t[name].push_back(Ms(clock));
    };
    const auto capture = [&](bool save) {
        QElapsedTimer clock;
        clock.start();
        QImage image = reader.Grab(QRect(QPoint(0, 0), size));
        const double grabbed = Ms(clock);
        const TPortalScreenshot::TTimes parts = reader.Portal().LastTimes();
        const char* kind = save ? "capture+save" : "capture";
        if (save) {
            TPicture picture;
            picture.Take(std::make_unique<TBitmap>(std::move(image)));
            QElapsedTimer saving;
            saving.start();
            picture.SaveToFile(dir.filePath(QStringLiteral("capture.bmp")));
            t["  save BMP"].push_back(Ms(saving));
        } else {
            t["  portal round trip"].push_back(parts.portal);
            t["  read file"].push_back(parts.read);
            t["  decode PNG"].push_back(parts.decode);
            t["  cut primary"].push_back(grabbed - parts.portal - parts.read - parts.decode);
        }
        t[kind].push_back(Ms(clock));
    };
    const std::vector<std::function<void()>> runs = {
        [&] { grim("grim PNG", {dir.filePath(QStringLiteral("g.png"))}); },
        [&] {
            grim("grim -t ppm", {QStringLiteral("-t"), QStringLiteral("ppm"),
                                 dir.filePath(QStringLiteral("g.ppm"))});
        },
        [&] { capture(false); },
        [&] { capture(true); },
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

    const double ppm = snap::bench::Median(t["grim -t ppm"]);
    const double png = snap::bench::Median(t["grim PNG"]);
    std::printf("screen %dx%d, %d rounds, medians in ms\n", size.width(), size.height(), rounds);
    int status = 0;
    const auto ratio = [&](double m, double base, const char* baseName) {
        if (base > 0) {
            std::printf("   %.2fx %s", m / base, baseName);
            return;
        }
        std::printf("   %s did not run: NOT MET", baseName);
        status = 1;
    };
    for (const char* name :
         {"grim -t ppm", "grim PNG", "capture", "  portal round trip", "  read file",
          "  decode PNG", "  cut primary", "capture+save", "  save BMP"}) {
        const double m = snap::bench::Median(t[name]);
        if (name[0] == ' ')
            std::printf("  %-22s %8.1f\n", name, m);
        else {
            std::printf("  %-22s %8.1f", name, m);
            ratio(m, ppm, "grim -t ppm");
            ratio(m, png, "grim PNG");
            std::printf("\n");
        }
    }
    return status;
}

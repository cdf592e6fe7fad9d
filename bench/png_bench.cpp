// A capture exported as PNG against scrot writing the same screen to PNG. The screen shows a
// desktop-like picture (a photo-like wallpaper, windows of text, flat toolbars, icons), the
// same for both. Ours: the screen read and written through the program's PNG writer, durable
// (synced and renamed into place); beside it Qt's own PNG writer on the same image, durable
// too. scrot: its whole run, from start until it has written its file and exited. Goals at
// 3840x2160: time <= 0.75x scrot's, file <= 1.10x scrot's. Run with random interleaving; a side
// that did not run is NOT MET and fails the run.
// scripts/run-benchmarks.sh runs it on a 3840x2160 Xvfb with openbox.

#include "BenchRatio.h"
#include "formats/graphics/Export.h"
#include "platform/x11/X11ScreenReader.h"
#include "toolkit/core/FileUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

QTemporaryDir* dir = nullptr;

// What a desktop looks like to a compressor: a photo with grain, text in windows, flat bars.
QImage DesktopPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int g = int(rng.bounded(9)) - 4;
            row[x] = qRgb(std::clamp(40 + x * 120 / size.width() + g, 0, 255),
                          std::clamp(70 + y * 100 / size.height() + g, 0, 255),
                          std::clamp(140 + ((x + y) / 37) % 40 + g, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int w = size.width(), h = size.height();
    const QRect windows[] = {{w / 20, h / 12, w * 9 / 20, h * 7 / 10},
                             {w / 2, h / 8, w * 9 / 20, h / 2},
                             {w * 3 / 5, h * 2 / 3, w / 3, h / 4}};
    int n = 0;
    for (const QRect& r : windows) {
        p.fillRect(r, QColor(250, 250, 250));
        p.fillRect(QRect(r.left(), r.top(), r.width(), 32), QColor(60, 90, 160));
        p.fillRect(QRect(r.left(), r.top() + 32, r.width(), 28), QColor(230, 230, 232));
        for (int i = 0; i < 12; ++i)
            p.fillRect(QRect(r.left() + 8 + i * 30, r.top() + 36, 22, 20),
                       QColor::fromHsv((i * 29 + n * 50) % 360, 160, 220));
        p.setPen(Qt::white);
        p.drawText(r.left() + 10, r.top() + 22, QStringLiteral("Window %1 - Document").arg(++n));
        p.setPen(QColor(30, 30, 30));
        QFont f = p.font();
        f.setPixelSize(14 + n);
        p.setFont(f);
        int line = 0;
        for (int y = r.top() + 80; y < r.bottom() - 10; y += 20 + n, ++line)
            p.drawText(r.left() + 12, y,
                       QStringLiteral("%1: The quick brown fox jumps over the lazy dog; "
                                      "0123456789 (%2) pack my box with five dozen jugs.")
                           .arg(line)
                           .arg(quint32(rng.generate()), 0, 16));
    }
    p.fillRect(QRect(0, h - 40, w, 40), QColor(35, 35, 40));
    for (int i = 0; i < 20; ++i)
        p.drawEllipse(QRect(10 + i * 44, h - 36, 32, 32));
    return image;
}

QRect All()
{
    return QRect(QPoint(0, 0), snap::TX11ScreenReader().ScreenSize());
}

std::string Label()
{
    const QSize s = All().size();
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

void BM_CaptureExportPng(benchmark::State& state)
{
    snap::TX11ScreenReader reader;
    const QString path = dir->filePath(QStringLiteral("ours.png"));
    for (auto _ : state) {
        const QImage image = reader.Grab(All());
        snap::WritePngFile(image, path);
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.SetLabel(Label());
}

// Qt's PNG writer (its default level) on the same capture, durable like ours.
void BM_CaptureExportPngQtWriter(benchmark::State& state)
{
    snap::TX11ScreenReader reader;
    const QString path = dir->filePath(QStringLiteral("qt.png"));
    for (auto _ : state) {
        const QImage image = reader.Grab(All());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "png");
        if (!snap::TryWriteFileAtomic(path, bytes)) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.SetLabel(Label());
}

void BM_PeerScrotPng(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("scrot")).isEmpty()) {
        state.SkipWithError("scrot is not installed");
        return;
    }
    const std::string file = dir->filePath(QStringLiteral("scrot.png")).toStdString();
    std::vector<std::string> args = {"scrot", "-o", file};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("scrot failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    state.counters["bytes"] = double(QFileInfo(QString::fromStdString(file)).size());
    state.SetLabel(Label());
}

} // namespace

BENCHMARK(BM_CaptureExportPng)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureExportPngQtWriter)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerScrotPng)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "png_bench needs an X display; scripts/run-benchmarks.sh starts one.\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir temp;
    dir = &temp;

    // The picture on the whole screen, over everything, until a read shows it.
    const QRect all = All();
    const QImage picture = DesktopPicture(all.size());
    struct TPictureWindow : QWidget {
        QImage image;
        void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image); }
    } window;
    window.image = picture;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                          Qt::WindowStaysOnTopHint);
    window.setGeometry(all);
    window.show();
    QElapsedTimer shown;
    shown.start();
    snap::TX11ScreenReader reader;
    while (reader.Grab(all) != picture) {
        if (shown.elapsed() > 20000) {
            std::fprintf(stderr, "png_bench: the picture never showed on the screen\n");
            return 1;
        }
        app.processEvents(QEventLoop::AllEvents, 50);
    }

    snap::bench::TRatioReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    snap::bench::Ratio(r, "capture+export PNG / scrot", "BM_CaptureExportPng", "BM_PeerScrotPng",
                       0);
    snap::bench::Ratio(r, "capture+export, Qt's writer / scrot", "BM_CaptureExportPngQtWriter",
                       "BM_PeerScrotPng", 0);
    const bool uhd = all.width() >= 3840 && all.height() >= 2160;
    if (r.Judged("PNG time", "BM_CaptureExportPng") && r.Judged("PNG time", "BM_PeerScrotPng")) {
        const double ratio = r.Get("BM_CaptureExportPng") / r.Get("BM_PeerScrotPng");
        std::printf("GOAL  PNG time %s: %.2fx scrot (goal <= 0.75x at 3840x2160)%s\n",
                    Label().c_str(), ratio,
                    !uhd            ? ""
                    : ratio <= 0.75 ? " met"
                                    : " NOT MET");
        // The files the last rounds left.
        const double ours = double(QFileInfo(temp.filePath(QStringLiteral("ours.png"))).size());
        const double theirs = double(QFileInfo(temp.filePath(QStringLiteral("scrot.png"))).size());
        const double size = theirs > 0 ? ours / theirs : 0;
        std::printf("GOAL  PNG size %s: %.0f / %.0f bytes = %.3fx scrot (goal <= 1.10x)%s\n",
                    Label().c_str(), ours, theirs, size,
                    size > 0 && size <= 1.10 ? " met" : " NOT MET");
        if ((uhd && ratio > 0.75) || size <= 0 || size > 1.10)
            r.failed = true;
    }
    return r.ExitCode();
}

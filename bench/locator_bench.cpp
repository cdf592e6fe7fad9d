// Capture Window or Control's lookup: the window under a point on the X window tree alone,
// against the same lookup that also asks the accessibility bus for the control there, on a
// GTK 3 and a Qt program of the test tree. Medians of many lookups and their ratio.
// Needs an X server, a window manager and a session bus: run through bench/locator_bench.sh.

#include "platform/x11/X11WindowLocator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The client window's top-left corner on the screen, once the program has mapped it.
QPoint ClientCorner(const QString& title)
{
    for (int i = 0; i < 200; ++i) {
        const QString id = Run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"})
                               .section('\n', 0, 0);
        if (!id.isEmpty()) {
            const QString out = Run("xwininfo", {"-id", id});
            auto value = [&](const char* key) {
                const int at = out.indexOf(QLatin1String(key));
                return out.mid(at + int(strlen(key))).section('\n', 0, 0).trimmed().toInt();
            };
            return QPoint(value("Absolute upper-left X:"), value("Absolute upper-left Y:"));
        }
        QThread::msleep(50);
    }
    return QPoint(-1, -1);
}

double MedianMicroseconds(snap::TX11WindowLocator& locator, const QPoint& p, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const std::uintptr_t w = locator.WindowFromPoint(p);
        locator.GetWindowRect(w);
        times.push_back(clock.nsecsElapsed() / 1000.0);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

bool IsControl(std::uintptr_t w)
{
    using L = snap::TX11WindowLocator;
    return (w & (L::WidgetTag | L::AccessibleTag)) == L::AccessibleTag;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const int runs = 300;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_ACCESSIBILITY", "1");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("GDK_BACKEND", "x11");
    struct TCase {
        const char* name;
        QString program;
        QStringList args;
        QPoint at;
    } cases[] = {
        {"gtk3",
         "/usr/bin/python3",
         {SNAP_SOURCE_DIR "/tests/apps/gtk_button_window.py", "bench-gtk", "100", "100"},
         {100, 100}},
        {"qt", SNAP_BINARY_DIR "/tests/qt_button_window", {"bench-qt", "500", "100"}, {500, 100}},
    };
    int status = 0;
    std::printf("%-6s %14s %14s %8s  (median of %d, microseconds)\n", "", "X window only",
                "with control", "ratio", runs);
    for (const TCase& c : cases) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(c.program, c.args);
        const QPoint corner = ClientCorner(c.args.at(c.args.size() - 3));
        const QPoint button = corner + QPoint(100, 55); // the button's centre
        snap::TX11WindowLocator plain(false), withControls;
        bool shown = false;
        for (int i = 0; i < 200 && !shown && corner.x() >= 0; ++i) {
            shown = IsControl(withControls.WindowFromPoint(button));
            if (!shown)
                QThread::msleep(50);
        }
        if (!shown) {
            std::printf("%-6s the button never showed on the accessibility bus\n", c.name);
            status = 1;
        } else {
            const double x = MedianMicroseconds(plain, button, runs);
            const double a = MedianMicroseconds(withControls, button, runs);
            std::printf("%-6s %14.0f %14.0f %8.1f\n", c.name, x, a, a / x);
        }
        program.kill();
        program.waitForFinished(5000);
    }
    return status;
}

// The running program on a real X display: the whole desktop capture from the command (what F7
// runs) to the new image window painted, alone and followed by Save as a bitmap file; Capture
// Area (F8) until the X server shows the frozen screen; 200 captures in a row with their windows
// left open; the memory one capture window costs and what is left after Close All. Beside them,
// in the same run and interleaved with ours, the whole-process times of other capture tools
// writing the same screen to a file. Prints the ratios the goals are judged by.
// bench/capture_compare.sh runs it at several screen sizes.

#include "BenchRatio.h"
#include "ScreenProbe.h"
#include "capture/IDlgUt.h"
#include "dialogs/ProgramOptions.h"
#include "dialogs/Showcfg.h"
#include "documents/Childwin.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11Services.h"
#include "shell/Main.h"
#include "support/ImageWindows.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"
#include "toolkit/toolbars/Registry.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace snap;

namespace {

// Time moves only when the program waits, so the creation's two seconds cost nothing.
class TInstantClock : public IClock {
public:
    std::uint32_t Tick() override { return now; }
    void WaitForEvents(std::uint32_t ms) override { now += ms; }
    std::uint32_t now = 0;
};

// Sees the first paint of the newest image window.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(TMainForm& form) : form_(form) { qApp->installEventFilter(this); }
    ~TPaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;
    QEventLoop* loop = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            TMDIChild* child = snaptest::NewestImageWindow(form_);
            auto* w = qobject_cast<QWidget*>(watched);
            if (child && w && (w == child || child->isAncestorOf(w))) {
                painted = true;
                if (loop)
                    QTimer::singleShot(0, loop, &QEventLoop::quit);
            }
        }
        return false;
    }

private:
    TMainForm& form_;
};

// The program as it runs: real X services, the dialogs the captures report to, a program
// folder of its own whose settings say: no capture delay, images into a temporary folder.
struct TRunningProgram {
    TRunningProgram()
    {
        app.Title = QStringLiteral("Snapholme");
        app.SetExeName(dir.path() + QStringLiteral("/snapholme32"));
        QDir(dir.path()).mkdir(QStringLiteral("images"));
        WriteSettings(0);
        TRegistry::SetFileName(dir.path() + QStringLiteral("/Registry.ini"));
        // A box would stop the run: each one is recorded and ends the benchmark instead.
        TMessageSeam::Install();
        info = std::make_unique<snap::TInfoDlg>();
        app.SetClock(std::make_unique<TInstantClock>());
        form = std::make_unique<TMainForm>(MakeX11Services());
        config = std::make_unique<snap::TViewModifyDlg>();
        TMainDialogs dialogs;
        dialogs.InfoDlg = info.get();
        dialogs.ViewModifyDlg = config.get();
        form->HandOver(dialogs);
        form->show();
        form->activateWindow();
        Settle();
        app.SetClock(nullptr);
        // The settings are read on the main window's activation, which the window manager
        // grants in its own time.
        Until([&] { return form->isActiveWindow(); });
    }

    // Processes events until done() holds, looking every everyMs; false after limitMs.
    static bool Until(const std::function<bool()>& done, int limitMs = 10000, int everyMs = 1)
    {
        QElapsedTimer waited;
        waited.start();
        if (done())
            return true;
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(everyMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || waited.elapsed() > limitMs)
                loop.quit();
        });
        poll.start();
        loop.exec();
        return done();
    }
    ~TRunningProgram()
    {
        CloseAll();
        form.reset();
        info.reset();
        TRegistry::SetFileName(QString());
        TMessageSeam::Remove();
    }

    QString Images() const { return dir.path() + QStringLiteral("/images"); }

    // The settings file, read again on each activation, and the value now in force.
    void WriteSettings(int delayMs)
    {
        QFile ini(dir.path() + QStringLiteral("/Snapholme.Ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Program Options]\nFile Directory=" + Images().toUtf8() +
                      "\nDelay Time=" + QByteArray::number(delayMs) + "\n");
        ini.close();
        delayMs_ = delayMs;
        // The window takes the stored values at once: Configuration, cancelled, reads them.
        if (form) {
            TViewModifyDlg::ModalSeam = [](TViewModifyDlg&) { return int(mrCancel); };
            form->Item(TMainItem::ShowConfig1)->trigger();
            TViewModifyDlg::ModalSeam = nullptr;
        }
    }
    int DelayMs() const { return delayMs_; }
    int delayMs_ = 0;

    // The image window made last, while it stands.
    TMDIChild* Newest() const { return snaptest::NewestImageWindow(*form); }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Capture Desktop from its menu item until the new window has painted; false on a
    // time-out. With a clock, commandNs gets its reading when the command itself returned (the
    // capture made, its window filled; painting follows).
    bool CaptureDesktop(const QElapsedTimer* clock = nullptr, qint64* commandNs = nullptr)
    {
        TPaintWatch watch(*form);
        form->Item(TMainItem::Desktop1)->trigger();
        if (clock && commandNs)
            *commandNs = clock->nsecsElapsed();
        if (!watch.painted) {
            QEventLoop loop;
            watch.loop = &loop;
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return watch.painted && Newest();
    }

    // Save on the new window once it is the active one and Save is enabled, as for a user.
    // Where the program comes back with the focus but without an active window (the document
    // commands then stay disabled), it is activated as a click on it would; counted in nudges.
    bool SaveNewWindow()
    {
        QAction* save = form->Item(TMainItem::FileSaveItem);
        const bool ready = Until([&] {
            if (Newest() && form->ActiveMDIChild() == Newest() && save->isEnabled())
                return true;
            if (!QApplication::activeWindow() && QGuiApplication::focusWindow() &&
                QGuiApplication::focusWindow() == form->windowHandle()) {
                ++nudges;
                QApplication::setActiveWindow(form.get());
            }
            return false;
        });
        if (ready)
            save->trigger();
        return ready;
    }
    int nudges = 0;

    // The text of the first box shown since the last call, or nothing.
    static QString TakeBox()
    {
        QList<TShownMessage>& shown = TMessageSeam::Shown();
        const QString text = shown.isEmpty() ? QString() : shown.first().Text;
        shown.clear();
        return text;
    }

    void CloseAll()
    {
        // Force Close is on, so no window asks its question.
        while (form && form->MDIChildCount() > 0) {
            TMDIChild* child = form->MDIChildren(0);
            if (!child || !child->SubWindow()->close())
                break;
            Settle();
        }
        Settle();
        QDir images(Images());
        for (const QString& name : images.entryList(QDir::Files))
            images.remove(name);
    }

    TApplication app;
    TScreen screen;
    QTemporaryDir dir;
    std::unique_ptr<snap::TInfoDlg> info;
    std::unique_ptr<snap::TViewModifyDlg> config;
    std::unique_ptr<TMainForm> form;
};

TRunningProgram* program = nullptr;
// Resident memory of the program as it started, before any capture.
std::int64_t startedBytes = 0;

std::int64_t FrameBytes()
{
    return std::int64_t(Screen->Width()) * Screen->Height() * 4;
}

std::string ScreenLabel()
{
    return std::to_string(Screen->Width()) + "x" + std::to_string(Screen->Height());
}

std::int64_t Field(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Resident pages of the shared-memory segments this process made (screen reads, painting). The
// X server writes a capture's segment, so its pages are resident there rather than in our own
// mappings: they are counted from the kernel's list of segments.
std::int64_t ResidentSharedBytes()
{
    QFile shm(QStringLiteral("/proc/sysvipc/shm"));
    if (!shm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = shm.readAll().split('\n');
    const QByteArray self = QByteArray::number(qint64(getpid()));
    std::int64_t bytes = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        // key shmid perms size cpid lpid nattch uid gid cuid cgid atime dtime ctime rss swap
        if (f.size() > 14 && f.at(4) == self)
            bytes += f.at(14).toLongLong();
    }
    return bytes;
}

// Private resident memory plus our segments' resident pages.
std::int64_t ResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = status.readAll();
    return Field(text, "VmRSS:") - Field(text, "RssShmem:") + ResidentSharedBytes();
}

void Capture(benchmark::State& state, bool save)
{
    program->nudges = 0;
    for (auto _ : state) {
        if (!program->CaptureDesktop()) {
            state.SkipWithError("the capture window never painted and became active");
            break;
        }
        if (save) {
            if (!program->SaveNewWindow()) {
                state.SkipWithError("the capture window never became active with Save enabled");
                break;
            }
            const QString saved = program->Newest() ? program->Newest()->Caption() : QString();
            if (!QFile::exists(saved)) {
                const QString why = TRunningProgram::TakeBox();
                state.SkipWithError(("Save wrote no " + saved + ": " + why).toStdString().c_str());
                break;
            }
        }
        state.PauseTiming();
        if (const QString box = TRunningProgram::TakeBox(); !box.isEmpty()) {
            state.SkipWithError(("the program showed a box: " + box).toStdString().c_str());
            break;
        }
        program->CloseAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes());
    if (save)
        state.counters["nudges"] = program->nudges;
    state.SetLabel(ScreenLabel());
}

void BM_CaptureDesktopUntilPainted(benchmark::State& state)
{
    Capture(state, false);
}

void BM_CaptureDesktopAndSaveBmp(benchmark::State& state)
{
    Capture(state, true);
}

// The same as F7 runs it for a user who kept the default Delay Time: its wait before the grab
// (Delay Time / 2) included.
void BM_CaptureDesktopAndSaveBmpDefaultDelay(benchmark::State& state)
{
    program->WriteSettings(ProgramOptions::DefaultDelayTime);
    Capture(state, true);
    program->WriteSettings(0);
}

// Resident memory above the idle program: for the first capture window (which also meets the
// screen reader's one-time set-up) and for one more beside it, as multiples of the frame's bytes.
void BM_CaptureWindowMemory(benchmark::State& state)
{
    for (auto _ : state) {
        program->CloseAll();
        const std::int64_t idle = ResidentBytes();
        const std::int64_t idleShared = ResidentSharedBytes();
        if (!program->CaptureDesktop()) {
            state.SkipWithError("the capture window never painted");
            break;
        }
        TRunningProgram::Settle();
        const std::int64_t one = ResidentBytes();
        const std::int64_t oneShared = ResidentSharedBytes();
        if (!program->CaptureDesktop()) {
            state.SkipWithError("the capture window never painted");
            break;
        }
        TRunningProgram::Settle();
        const std::int64_t two = ResidentBytes();
        program->CloseAll();
        state.counters["first_window_x_frame"] = double(one - idle) / double(FrameBytes());
        state.counters["first_window_shm_x_frame"] =
            double(oneShared - idleShared) / double(FrameBytes());
        state.counters["next_window_x_frame"] = double(two - one) / double(FrameBytes());
        state.counters["frame_MB"] = double(FrameBytes()) / (1024.0 * 1024.0);
    }
    state.SetLabel(ScreenLabel());
}

// Ends a capture (timed by hand): a box it showed stops the run; its windows close.
bool TakeBoxAndClose(benchmark::State& state)
{
    const QString box = TRunningProgram::TakeBox();
    program->CloseAll();
    if (!box.isEmpty())
        state.SkipWithError(("the program showed a box: " + box).toStdString().c_str());
    return box.isEmpty();
}

// After a capture window and Close All, resident memory (private and our segments) is watched
// for up to 30 s until it is back within 5 % (or 2 MB, where 5 % is less) of the program's as it
// started, before any capture. Counters: how long that took (-1: never), and what was left at the
// end over idle.
void BM_MemoryAfterCloseAll(benchmark::State& state)
{
    for (auto _ : state) {
        program->CloseAll();
        const std::int64_t idle = startedBytes;
        if (!program->CaptureDesktop()) {
            state.SkipWithError("the capture window never painted");
            break;
        }
        TRunningProgram::Settle();
        const std::int64_t held = ResidentBytes();
        program->form->Item(TMainItem::CloseAll1)->trigger();
        const std::int64_t margin = std::min<std::int64_t>(idle / 20, 2 << 20);
        QElapsedTimer clock;
        clock.start();
        std::int64_t now = 0;
        const bool back = TRunningProgram::Until(
            [&] {
                now = ResidentBytes();
                return now <= idle + margin;
            },
            30000, 100);
        state.counters["idle_MB"] = double(idle) / (1 << 20);
        state.counters["window_MB"] = double(held - idle) / (1 << 20);
        state.counters["left_MB"] = double(now - idle) / (1 << 20);
        state.counters["left_x_idle"] = double(now) / double(idle);
        state.counters["back_after_s"] = back ? double(clock.elapsed()) / 1000 : -1;
    }
    state.SetLabel(ScreenLabel());
}

// Desktop captures with the default Delay Time, each window left open as the user looks at it:
// the time from the command to the new window painted beyond the 400 ms the program waits by
// design before its grab (Delay Time / 2). The reader readies the new frame's memory in that
// wait; with Delay Time 0 there is none to ready it in (BM_CapturesWithWindowsOpen).
void BM_CaptureBeyondTheDefaultWaitPreviousHeld(benchmark::State& state)
{
    constexpr int kDelay = 800;
    program->CloseAll();
    program->WriteSettings(kDelay);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!program->CaptureDesktop()) {
            state.SkipWithError("a capture window never painted");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 - kDelay / 2 / 1000.0);
    }
    program->WriteSettings(0);
    program->CloseAll();
    state.SetBytesProcessed(state.iterations() * FrameBytes());
    state.SetLabel(ScreenLabel());
}

// 200 desktop captures in a row, every window left open: the median time from the command to
// the new window painted of captures 1-20 and of 181-200 (goal: the later ones <= 1.2x). Three
// passes, each from no window open, and the medians over the captures of all of them: one pass
// alone swings by a tenth with what the machine does meanwhile.
void BM_CapturesWithWindowsOpen(benchmark::State& state)
{
    constexpr int kPasses = 3;
    const int count = int(state.range(0));
    const int k = std::min(20, count / 2);
    for (auto _ : state) {
        std::vector<double> first, last;
        for (int pass = 0; pass < kPasses; ++pass) {
            program->CloseAll();
            std::vector<double> ms;
            for (int i = 0; i < count; ++i) {
                QElapsedTimer clock;
                clock.start();
                if (!program->CaptureDesktop()) {
                    state.SkipWithError("a capture window never painted");
                    break;
                }
                ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
            if (int(ms.size()) < count)
                break;
            first.insert(first.end(), ms.begin(), ms.begin() + k);
            last.insert(last.end(), ms.end() - k, ms.end());
            state.counters["windows"] = double(program->form->MDIChildCount());
        }
        program->CloseAll();
        if (int(first.size()) < kPasses * k)
            break;
        const double a = snap::bench::Median(first), b = snap::bench::Median(last);
        state.counters["first_ms"] = a;
        state.counters["last_ms"] = b;
        state.counters["last_x_first"] = b / a;
    }
    state.SetLabel(ScreenLabel());
}

// One side of BM_CaptureAtScale2VsScale1, in a program of its own (Qt fixes the scale when the
// application starts): desktop captures with Delay Time 0 until each new window has painted,
// closed between them as in BM_CaptureDesktopUntilPainted. Prints each time in ms on one line,
// the time of the command alone (painting not yet begun) on the next, then the pictures' size
// and the screen's pixel ratio. The first capture (the reader's set-up, the first paints) is
// left out.
int ScaledCaptures(int count)
{
    TRunningProgram running;
    if (!running.form->isActiveWindow())
        return 1;
    program = &running;
    // The pointer where no window of the program ever is, the same device pixel at each scale:
    // left at the screen's centre it lies over the new image window only at scale 2 (the window
    // covers more device pixels there), whose hover hints would be timed on that side alone.
    QCursor::setPos(running.form->screen(), running.form->screen()->geometry().topLeft());
    TRunningProgram::Until([] { return false; }, 300);
    QSize picture;
    QString commands;
    for (int i = 0; i <= count; ++i) {
        QElapsedTimer clock;
        clock.start();
        qint64 command = 0;
        if (!running.CaptureDesktop(&clock, &command))
            return 1;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const TPicture& p = running.form->ActiveMDIChild()->Image1->Picture();
        picture = QSize(p.Width(), p.Height());
        running.CloseAll();
        if (i > 0) {
            std::printf("%.3f ", ms);
            commands += QString::number(double(command) / 1e6, 'f', 3) + QLatin1Char(' ');
        }
    }
    std::printf("\n%s\n%dx%d %g\n", qPrintable(commands), picture.width(), picture.height(),
                running.form->devicePixelRatioF());
    program = nullptr;
    return 0;
}

// The same desktop capture (the same device pixels) with the user interface scaled by 1 and by
// 2: rounds of a program at each scale, which goes first alternating, so that what the machine
// does meanwhile falls on both. Counters: the medians over every capture of each scale, whole
// and of the command alone (the grab, the picture, the window made: the same device pixels);
// what the whole adds is painting the scaled user interface, more device pixels of it.
void BM_CaptureAtScale2VsScale1(benchmark::State& state)
{
    constexpr int kRounds = 6, kCaptures = 8;
    for (auto _ : state) {
        std::vector<double> ms[2], command[2];
        QString seen[2];
        QString failure;
        for (int round = 0; round < kRounds && failure.isEmpty(); ++round)
            for (int k = 0; k < 2 && failure.isEmpty(); ++k) {
                const int side = (round + k) % 2;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("QT_SCALE_FACTOR"),
                           side ? QStringLiteral("2") : QStringLiteral("1"));
                QProcess worker;
                worker.setProcessEnvironment(env);
                worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                worker.start(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--scaled-captures=%1").arg(kCaptures)});
                if (!worker.waitForFinished(120000) ||
                    worker.exitStatus() != QProcess::NormalExit || worker.exitCode() != 0) {
                    failure = QStringLiteral("the program at scale %1 failed").arg(side + 1);
                    break;
                }
                const QStringList lines =
                    QString::fromLocal8Bit(worker.readAllStandardOutput()).split(QLatin1Char('\n'));
                for (const QString& t : lines.value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    ms[side].push_back(t.toDouble());
                for (const QString& t : lines.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    command[side].push_back(t.toDouble());
                seen[side] = lines.value(2);
            }
        if (failure.isEmpty() && (ms[0].empty() || ms[1].empty()))
            failure = QStringLiteral("a scale gave no times");
        // The same pixels on both sides: the whole screen, in device pixels.
        if (failure.isEmpty() &&
            seen[0].section(QLatin1Char(' '), 0, 0) != seen[1].section(QLatin1Char(' '), 0, 0))
            failure =
                QStringLiteral("the captures differ: ") + seen[0] + QStringLiteral(" / ") + seen[1];
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
        const double one = bench::Median(ms[0]), two = bench::Median(ms[1]);
        state.SetIterationTime(two / 1000);
        state.counters["scale1_ms"] = one;
        state.counters["scale2_ms"] = two;
        state.counters["scale2_x_scale1"] = two / one;
        state.counters["scale1_command_ms"] = bench::Median(command[0]);
        state.counters["scale2_command_ms"] = bench::Median(command[1]);
        state.counters["captures"] = double(ms[0].size() + ms[1].size());
        state.SetLabel(ScreenLabel() + ", scale 2 as " + seen[1].toStdString());
    }
}

// Capture Area from its command until nine points of the screen show the frozen picture: a
// solid window is frozen, then repainted in another colour as the overlay shows, so the first
// colour comes back only with the overlay's content. A drag then ends the overlay (not timed).
void AreaOverlayOnScreen(benchmark::State& state)
{
    constexpr QRgb frozen = 0x3080c0, beneath = 0xc05010;
    bench::TSolidWindow solid;
    struct TWatch : QObject {
        bench::TSolidWindow* solid = nullptr;
        QElapsedTimer* clock = nullptr;
        qint64 excluded = 0, onScreen = -1;
        QWidget* overlay = nullptr;
        QTimer poll;
        TWatch()
        {
            poll.setInterval(0);
            QObject::connect(&poll, &QTimer::timeout, this, [this] {
                if (!overlay)
                    return;
                if (bench::ScreenShows(frozen) || clock->elapsed() > 10000) {
                    if (bench::ScreenShows(frozen))
                        onScreen = clock->nsecsElapsed() - excluded;
                    poll.stop();
                    auto send = [&](QEvent::Type type, QPoint p) {
                        QMouseEvent e(type, QPointF(p), QPointF(p), Qt::LeftButton,
                                      type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                                         : Qt::LeftButton,
                                      Qt::NoModifier);
                        QCoreApplication::sendEvent(overlay, &e);
                    };
                    send(QEvent::MouseButtonPress, QPoint(100, 100));
                    send(QEvent::MouseMove, QPoint(300, 200));
                    send(QEvent::MouseButtonRelease, QPoint(300, 200));
                }
            });
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && !overlay &&
                watched->objectName() == QLatin1String("Form2")) {
                overlay = qobject_cast<QWidget*>(watched);
                const qint64 before = clock->nsecsElapsed();
                solid->Fill(beneath);
                excluded += clock->nsecsElapsed() - before;
                poll.start();
            }
            return false;
        }
    };
    for (auto _ : state) {
        solid.Show(frozen);
        TWatch watch;
        QElapsedTimer clock;
        watch.solid = &solid;
        watch.clock = &clock;
        qApp->installEventFilter(&watch);
        clock.start();
        program->form->Item(TMainItem::Area1)->trigger();
        qApp->removeEventFilter(&watch);
        solid.Hide();
        if (watch.onScreen < 0) {
            state.SkipWithError("the frozen picture never reached the screen");
            break;
        }
        state.SetIterationTime(double(watch.onScreen) / 1e9);
        if (!TakeBoxAndClose(state))
            break;
    }
    state.SetLabel(ScreenLabel());
}

void BM_AreaOverlayOnScreen(benchmark::State& state)
{
    AreaOverlayOnScreen(state);
}

// The same with Capture Options set to all monitors: the monitors are asked as the command
// starts and the overlay covers every one (on one screen split into monitors, the whole screen).
void BM_AreaOverlayOnScreenAllMonitors(benchmark::State& state)
{
    const std::int32_t delay = program->DelayMs();
    {
        QFile ini(program->dir.path() + QStringLiteral("/Snapholme.Ini"));
        if (ini.open(QIODevice::Append))
            ini.write("[Capture Options]\nCapture On=All Monitors\n");
    }
    AreaOverlayOnScreen(state);
    program->WriteSettings(delay);
    state.SetLabel(ScreenLabel() +
                   ", monitors: " + std::to_string(TX11Monitors().Monitors().size()));
}

// Another tool's whole run, from its start until it has written the screen to a file and
// exited; skipped where the tool is not installed.
void Peer(benchmark::State& state, std::vector<std::string> args)
{
    if (QStandardPaths::findExecutable(QString::fromStdString(args.front())).isEmpty()) {
        state.SkipWithError((args.front() + " is not installed").c_str());
        return;
    }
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
            state.SkipWithError((args.front() + " failed").c_str());
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    state.SetLabel(ScreenLabel());
}

std::string PeerFile(const char* name)
{
    return (program->dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

void BM_PeerMaimBmp(benchmark::State& state)
{
    Peer(state, {"maim", "-f", "bmp", PeerFile("maim.bmp")});
}

void BM_PeerScrotBmp(benchmark::State& state)
{
    Peer(state, {"scrot", "-o", PeerFile("scrot.bmp")});
}

void BM_PeerXwdRoot(benchmark::State& state)
{
    Peer(state, {"xwd", "-root", "-silent", "-out", PeerFile("root.xwd")});
}

} // namespace

// Memory first, while the program is still as idle as it started.
BENCHMARK(BM_CaptureWindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureDesktopUntilPainted)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureDesktopAndSaveBmp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureDesktopAndSaveBmpDefaultDelay)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaOverlayOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaOverlayOnScreenAllMonitors)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMaimBmp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerScrotBmp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerXwdRoot)->UseRealTime()->Unit(benchmark::kMillisecond);
// Long and memory-hungry: run on their own (--benchmark_filter), after the timings.
BENCHMARK(BM_MemoryAfterCloseAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureBeyondTheDefaultWaitPreviousHeld)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapturesWithWindowsOpen)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureAtScale2VsScale1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "capture_bench needs an X display (DISPLAY is not set); "
                             "bench/capture_compare.sh starts one.\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc == 2 && std::strncmp(argv[1], "--scaled-captures=", 18) == 0)
        return ScaledCaptures(std::atoi(argv[1] + 18));
    benchmark::Initialize(&argc, argv);
    int status = 0;
    {
        TRunningProgram running;
        if (!running.form->isActiveWindow()) {
            std::fprintf(stderr, "capture_bench: the main window was never activated, so its "
                                 "settings were not read.\n");
            return 1;
        }
        program = &running;
        TRunningProgram::Until([] { return false; }, 500);
        startedBytes = ResidentBytes();
        bench::TRatioReporter r;
        benchmark::RunSpecifiedBenchmarks(&r);
        status = r.ExitCode();
        program = nullptr;
        std::printf("screen %s\n", ScreenLabel().c_str());
        // The goals are judged at Delay Time 0, the tools' own: F7 with the default Delay Time
        // waits 400 ms more by design, shown beside them.
        bench::Ratio(r, "capture+save, Delay Time 0 / maim -f bmp", "BM_CaptureDesktopAndSaveBmp",
                     "BM_PeerMaimBmp", 0.5);
        bench::Ratio(r, "capture+save, default Delay Time 800 / maim -f bmp",
                     "BM_CaptureDesktopAndSaveBmpDefaultDelay", "BM_PeerMaimBmp", 0);
        bench::Ratio(r, "capture+save, Delay Time 0 / scrot FILE.bmp",
                     "BM_CaptureDesktopAndSaveBmp", "BM_PeerScrotBmp", 0.5);
        bench::Ratio(r, "capture+save, default Delay Time 800 / scrot FILE.bmp",
                     "BM_CaptureDesktopAndSaveBmpDefaultDelay", "BM_PeerScrotBmp", 0);
        bench::Ratio(r, "capture+save, Delay Time 0 / xwd -root", "BM_CaptureDesktopAndSaveBmp",
                     "BM_PeerXwdRoot", 0);
        bench::Ratio(r, "capture, Delay Time 0 / maim -f bmp", "BM_CaptureDesktopUntilPainted",
                     "BM_PeerMaimBmp", 0);
        if (const double ms = r.Get("BM_AreaOverlayOnScreen");
            r.Judged("overlay on the screen from F8", "BM_AreaOverlayOnScreen"))
            std::printf("GOAL  overlay on the screen from F8: %.2f ms (goal <= 30 ms at 4K)%s\n",
                        ms,
                        Screen->Width() < 3840 ? ""
                        : ms <= 30             ? " met"
                                               : " NOT MET");
        if (const double ms = r.Get("BM_AreaOverlayOnScreenAllMonitors");
            r.Judged("overlay on all monitors from F8", "BM_AreaOverlayOnScreenAllMonitors")) {
            int large = 0;
            for (const TMonitor& m : TX11Monitors().Monitors())
                large += m.Geometry.width() >= 3840 && m.Geometry.height() >= 2160;
            std::printf("GOAL  overlay on all monitors from F8: %.2f ms (goal <= 45 ms with two "
                        "4K monitors)%s\n",
                        ms,
                        large < 2  ? ""
                        : ms <= 45 ? " met"
                                   : " NOT MET");
        }
        if (const double ms = r.Get("BM_CaptureBeyondTheDefaultWaitPreviousHeld");
            r.Judged("capture with the default Delay Time, previous window held",
                     "BM_CaptureBeyondTheDefaultWaitPreviousHeld"))
            std::printf("GOAL  capture with the default Delay Time, previous window held: %.1f ms "
                        "beyond the 400 ms wait (no goal)\n",
                        ms);
        if (auto it = r.counters.find("BM_CapturesWithWindowsOpen");
            r.Judged("captures 181-200 / 1-20 (windows open)", "BM_CapturesWithWindowsOpen") &&
            it != r.counters.end()) {
            auto& c = it->second;
            const double ratio = c["last_x_first"];
            std::printf("RATIO captures 181-200 / 1-20 (windows open)  %8.2f ms / %8.2f ms = "
                        "%5.2fx (goal <= 1.2x) %s\n",
                        double(c["last_ms"]), double(c["first_ms"]), ratio,
                        ratio <= 1.2 ? "met" : "NOT MET");
        }
        if (auto it = r.counters.find("BM_CaptureAtScale2VsScale1");
            r.Judged("capture at scale 2 / scale 1", "BM_CaptureAtScale2VsScale1") &&
            it != r.counters.end()) {
            auto& c = it->second;
            const double ratio = c["scale2_x_scale1"];
            std::printf("RATIO capture at scale 2 / scale 1, same device pixels  %8.2f ms / "
                        "%8.2f ms = %5.2fx (goal <= 1.0x) %s\n",
                        double(c["scale2_ms"]), double(c["scale1_ms"]), ratio,
                        ratio <= 1.0 ? "met" : "NOT MET");
            std::printf("RATIO capture at scale 2 / scale 1, the command alone  %8.2f ms / %8.2f "
                        "ms = %5.2fx (no goal; the rest is painting)\n",
                        double(c["scale2_command_ms"]), double(c["scale1_command_ms"]),
                        double(c["scale2_command_ms"]) / double(c["scale1_command_ms"]));
        }
        if (auto it = r.counters.find("BM_MemoryAfterCloseAll");
            r.Judged("memory after Close All", "BM_MemoryAfterCloseAll") &&
            it != r.counters.end()) {
            auto& c = it->second;
            const double back = c["back_after_s"];
            std::printf("GOAL  memory after Close All: idle %.1f MB, window %.1f MB, left %.1f MB "
                        "(%.3fx idle), back within 5 %% / 2 MB after %s (goal <= 30 s) %s\n",
                        double(c["idle_MB"]), double(c["window_MB"]), double(c["left_MB"]),
                        double(c["left_x_idle"]),
                        back < 0 ? "never" : (std::to_string(back) + " s").c_str(),
                        back >= 0 && back <= 30 ? "met" : "NOT MET");
        }
    }
    benchmark::Shutdown();
    return status;
}

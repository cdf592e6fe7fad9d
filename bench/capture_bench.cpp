// The whole desktop capture in the running program, from the command to the new image window
// painted, alone and followed by Save as a bitmap file; and the memory one capture window costs.
// Needs a real X display: bench/capture_compare.sh runs it beside other capture tools.

#include "capture/IDlgUt.h"
#include "documents/Childwin.h"
#include "platform/x11/X11Services.h"
#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"
#include "toolkit/toolbars/Registry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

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
            TMDIChild* child = form_.NewChild;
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
        QFile ini(dir.path() + QStringLiteral("/Snapholme.Ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Program Options]\nFile Directory=" + Images().toUtf8() +
                      "\nDelay Time=0\n");
        ini.close();
        TRegistry::SetFileName(dir.path() + QStringLiteral("/Registry.ini"));
        // A box would stop the run: each one is recorded and ends the benchmark instead.
        TMessageSeam::Install();
        info = std::make_unique<snap::TInfoDlg>();
        app.SetClock(std::make_unique<TInstantClock>());
        form = std::make_unique<TMainForm>(MakeX11Services());
        form->Dialogs.InfoDlg = info.get();
        form->show();
        form->activateWindow();
        Settle();
        app.SetClock(nullptr);
        // The settings are read on the main window's activation, which the window manager
        // grants in its own time.
        Until([&] { return form->FileDirectory == Images(); });
    }

    // Processes events until done() holds, looking every millisecond; false after ten seconds.
    static bool Until(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        if (done())
            return true;
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || waited.elapsed() > 10000)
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

    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Capture Desktop from its menu item until the new window has painted; false on a
    // time-out.
    bool CaptureDesktop()
    {
        TPaintWatch watch(*form);
        form->Item("Desktop1")->trigger();
        if (!watch.painted) {
            QEventLoop loop;
            watch.loop = &loop;
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return watch.painted && form->NewChild;
    }

    // Save on the new window once it is the active one and Save is enabled, as for a user.
    // Where the program comes back with the focus but without an active window (the document
    // commands then stay disabled), it is activated as a click on it would; counted in nudges.
    bool SaveNewWindow()
    {
        QAction* save = form->Item("FileSaveItem");
        const bool ready = Until([&] {
            if (form->NewChild && form->ActiveMDIChild() == form->NewChild && save->isEnabled())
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
    std::unique_ptr<TMainForm> form;
};

TRunningProgram* program = nullptr;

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
            if (!QFile::exists(program->form->CurrentImageName)) {
                const QString why = TRunningProgram::TakeBox();
                state.SkipWithError(
                    ("Save wrote no " + program->form->CurrentImageName + ": " + why)
                        .toStdString()
                        .c_str());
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

} // namespace

// Memory first, while the program is still as idle as it started.
BENCHMARK(BM_CaptureWindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureDesktopUntilPainted)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureDesktopAndSaveBmp)->UseRealTime()->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    {
        TRunningProgram running;
        if (running.form->FileDirectory != running.Images()) {
            std::fprintf(stderr, "capture_bench: the main window was never activated, so its "
                                 "settings were not read.\n");
            return 1;
        }
        program = &running;
        benchmark::RunSpecifiedBenchmarks();
        program = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

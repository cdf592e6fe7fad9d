// Hand-made hostile metafiles (a large run-length bitmap repeated record after record, one very
// long polyline): each is opened, drawn at its natural size as the picture window draws it,
// converted to the other format (Save As .wmf for an EMF, the clipboard's EMF for a WMF), copied
// to the clipboard and its conversion reopened, in a process of its own. Goal: within 2 s and
// 512 MB per file, or refused with the program's error within that.
//
//   hostile_metafile_bench            the whole set, one line per file
//   hostile_metafile_bench NAME       one file of the set (what each child process runs)
//   hostile_metafile_bench PATH       a file of one's own
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/graphics/Metafile.h"
#include "support/HostileMetafiles.h"
#include "toolkit/core/Exceptions.h"

extern char** environ;

namespace {

constexpr double KGoalSeconds = 2.0;
constexpr long KGoalMb = 512;

// Runs every step on one file; prints what happened; 0 when it ran or was refused cleanly.
int RunOne(const snap::test::THostileFile& file)
{
    const QByteArray bytes = file.make();
    QElapsedTimer clock;
    clock.start();
    qint64 opened = 0, drawn = 0, convertedAt = 0;
    QString outcome = QStringLiteral("ok");
    qsizetype converted = 0;
    try {
        snap::TMetafile m;
        m.LoadFromBytes(bytes);
        opened = clock.nsecsElapsed();
        QImage window(1200, 800, QImage::Format_RGB32);
        window.fill(Qt::white);
        {
            QPainter p(&window);
            m.Draw(p, QRect(0, 0, m.Width(), m.Height()));
        }
        drawn = clock.nsecsElapsed();
        try {
            const QByteArray other =
                m.Format() == snap::TMetafile::TFormat::Emf ? m.SaveToBytes("x.wmf") : m.EmfBytes();
            converted = other.size();
            snap::TMetafile again;
            again.LoadFromBytes(other);
        } catch (const snap::EInvalidGraphic& e) {
            outcome = QStringLiteral("convert refused: ") + e.Message;
        }
        convertedAt = clock.nsecsElapsed();
        try {
            QMimeData clip;
            m.CopyToClipboard(clip);
        } catch (const snap::EInvalidGraphic& e) {
            outcome += QStringLiteral("; copy refused: ") + e.Message;
        }
    } catch (const snap::EInvalidGraphic& e) {
        outcome = QStringLiteral("open refused: ") + e.Message;
    }
    const qint64 total = clock.nsecsElapsed();
    std::printf("%-22s %9lld B  open %.3f draw %.3f convert %.3f copy %.3f = %.3f s  "
                "converted %lld B  %s\n",
                qPrintable(file.name), static_cast<long long>(bytes.size()), opened / 1e9,
                (drawn - opened) / 1e9, (convertedAt - drawn) / 1e9, (total - convertedAt) / 1e9,
                total / 1e9, static_cast<long long>(converted), qPrintable(outcome));
    std::fflush(stdout);
    return total / 1e9 <= KGoalSeconds ? 0 : 3;
}

int RunAll(const char* self)
{
    std::printf("goal: every file within %.1f s and %ld MB (or refused with its error)\n",
                KGoalSeconds, KGoalMb);
    bool met = true;
    for (const snap::test::THostileFile& f : snap::test::HostileMetafiles()) {
        const QByteArray name = f.name.toLatin1();
        char* argv[] = {const_cast<char*>(self), const_cast<char*>(name.constData()), nullptr};
        QElapsedTimer clock;
        clock.start();
        pid_t pid = 0;
        if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0)
            return 2;
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double seconds = clock.nsecsElapsed() / 1e9;
        const long mb = usage.ru_maxrss / 1024;
        // The child judges its own time (from opening on); the peak counts the file's bytes.
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && mb <= KGoalMb;
        met = met && ok;
        std::printf("%-22s peak RSS %5ld MB (process %.3f s, making the file included)  %s\n",
                    name.constData(), mb, seconds, ok ? "within the goal" : "MISSES THE GOAL");
        std::fflush(stdout);
    }
    std::printf("%s\n", met ? "goal met" : "goal missed");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return RunAll(argv[0]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const snap::test::THostileFile& f : snap::test::HostileMetafiles())
        if (f.name == QLatin1String(argv[1]))
            return RunOne(f);
    // Any other file, e.g. one a fuzzer found.
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    return RunOne({QFileInfo(file).fileName(), [&] { return bytes; }});
}

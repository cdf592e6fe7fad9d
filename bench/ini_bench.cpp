// Settings load and save: the four keys read and written through TIniFile on a real file.

#include "toolkit/core/IniFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds a settings file in a temporary folder, then times reads, writes, or both in turn against
// one TIniFile opened on it. MakeSettingsFile lays the file down before timing starts, and
// LoadSettings and SaveSettings are the loop bodies the benchmarks share. An empty path means the
// file could not be made, and the benchmark is then skipped with an error.
const QString Options = QStringLiteral("Program Options");

// A settings file as the program leaves it, plus some foreign sections a user might keep.
QString MakeSettingsFile(const QTemporaryDir& dir, int extraSections)
{
    const QString path = dir.filePath(QStringLiteral("Snapholme.Ini"));
    QByteArray data;
    // Each foreign section takes 12 lines: a header, ten keys and a blank. With 50 of them, 600
    // lines precede [Program Options]; with 0 it opens the file.
    for (int s = 0; s < extraSections; ++s) {
        data += "[Other " + QByteArray::number(s) + "]\n";
        for (int k = 0; k < 10; ++k)
            data += "Key " + QByteArray::number(k) + "=some value " + QByteArray::number(k) + "\n";
        data += "\n";
    }
    data += "[Program Options]\nProgram Directory=/home/user/capture\n"
            "File Directory=/home/user/capture/images\nDelay Time=800\nAuto Save=1\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return QString();
    // f is destroyed on return, which flushes and closes it, so the caller opens a complete file.
    return path;
}

void LoadSettings(const snap::TIniFile& ini)
{
    // DoNotOptimize keeps each result in use, so the compiler cannot drop a read whose value
    // nobody needs.
    benchmark::DoNotOptimize(ini.ReadString(Options, QStringLiteral("Program Directory"),
                                            QStringLiteral("/home/user/capture")));
    benchmark::DoNotOptimize(ini.ReadString(Options, QStringLiteral("File Directory"),
                                            QStringLiteral("/home/user/capture/images")));
    benchmark::DoNotOptimize(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800));
    benchmark::DoNotOptimize(ini.ReadBool(Options, QStringLiteral("Auto Save"), true));
}

// Writes the same four values on every pass, equal to those MakeSettingsFile stored.
void SaveSettings(snap::TIniFile& ini)
{
    ini.WriteString(Options, QStringLiteral("Program Directory"),
                    QStringLiteral("/home/user/capture"));
    ini.WriteString(Options, QStringLiteral("File Directory"),
                    QStringLiteral("/home/user/capture/images"));
    ini.WriteInteger(Options, QStringLiteral("Delay Time"), 800);
    ini.WriteBool(Options, QStringLiteral("Auto Save"), true);
}

// Argument: number of foreign sections (10 keys each) before the program's own.
void BM_IniLoadSettings(benchmark::State& state)
{
    // Declared first so that it is destroyed last: its destructor removes the folder, which must
    // outlive ini.
    QTemporaryDir dir;
    const QString path = MakeSettingsFile(dir, static_cast<int>(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("cannot create the settings file");
        return;
    }
    // Constructed outside the loop, so the timing covers the four reads and not the constructor.
    const snap::TIniFile ini(path);
    for (auto _ : state)
        LoadSettings(ini);
}
BENCHMARK(BM_IniLoadSettings)->Arg(0)->Arg(50);

void BM_IniSaveSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = MakeSettingsFile(dir, static_cast<int>(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("cannot create the settings file");
        return;
    }
    snap::TIniFile ini(path);
    for (auto _ : state)
        SaveSettings(ini);
}
BENCHMARK(BM_IniSaveSettings)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_IniLoadAndSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = MakeSettingsFile(dir, 0);
    if (path.isEmpty()) {
        state.SkipWithError("cannot create the settings file");
        return;
    }
    snap::TIniFile ini(path);
    for (auto _ : state) {
        // From the second pass on, each load follows a save made through the same object.
        LoadSettings(ini);
        SaveSettings(ini);
    }
}
BENCHMARK(BM_IniLoadAndSave)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Scrolling a metafile window repaints it again and again: a repaint from the cached rendering
// against a full replay of the records, for a large sample picture.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "formats/graphics/Metafile.h"

namespace {

snap::TMetafile Sample()
{
    snap::TMetafile m;
    // The tests' sample files, made in the build tree (tests/data/make_samples.py).
    QFile f(QStringLiteral(SNAP_BINARY_DIR "/tests/samples/wmf/valid/many_kinds.wmf"));
    if (f.open(QIODevice::ReadOnly))
        m.LoadFromBytes(f.readAll());
    return m;
}

void BM_MetafileRepaintCached(benchmark::State& state)
{
    const snap::TMetafile m = Sample();
    QImage screen(1200, 800, QImage::Format_RGB32);
    if (m.Width() == 0)
        state.SkipWithError("sample file not found: build the target snap_test_samples");
    for (auto _ : state) {
        QPainter p(&screen);
        m.Draw(p, QRect(0, 0, m.Width(), m.Height()));
    }
}
BENCHMARK(BM_MetafileRepaintCached);

void BM_MetafileReplay(benchmark::State& state)
{
    const snap::TMetafile m = Sample();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.Render(QSize(m.Width(), m.Height())));
}
BENCHMARK(BM_MetafileReplay);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

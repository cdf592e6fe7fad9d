#pragma once

// Small hand-made metafiles that ask for a great deal of work: a record list repeating a large
// run-length-encoded bitmap, or one very long polyline. Shared by the tests and the benchmark.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace snap::test {

// An EMF of `records` STRETCHDIBITS, each drawing the same side x side RLE8 bitmap (a few runs,
// a few hundred bytes: dark red stripes along the bottom on white) over the whole picture,
// which is side pixels square at 96 dpi.
QByteArray HostileEmfBitmaps(int records, int side = 4096);
// The same as a placeable WMF of STRETCHDIB records.
QByteArray HostileWmfBitmaps(int records, int side = 4096);
// An EMF with one POLYLINE16 of `points` points zigzagging across a 1000 x 1000 picture.
QByteArray EmfPolyline16(int points);
// The same as a placeable WMF POLYLINE (at most 32767 points a record).
QByteArray WmfPolyline(int points);

struct THostileFile {
    QString name;
    std::function<QByteArray()> make; // made when needed: some are large
};
// The set the benchmark measures.
std::vector<THostileFile> HostileMetafiles();

} // namespace snap::test

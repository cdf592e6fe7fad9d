#pragma once

// Icon files (type 1) and cursor files (type 2, the same layout with hot spots): the
// directory, every entry decoded, and the one entry that is drawn.

#include <QByteArray>
#include <QImage>
#include <QVector>

namespace snap {

// Icon entries are at most 256 pixels a side in practice; PNG entries of the larger kinds
// exist, so allow some room but stop a small PNG from unpacking into gigabytes.
constexpr int kIconMaxSide = 4096;
// All entries of one file together.
constexpr qint64 kIconMaxTotalPixels = qint64(1) << 25;

struct TIconEntry {
    QImage image;     // Format_ARGB32 (mask or alpha applied)
    int bitCount = 0; // from the entry's own header (PNG entries: 32)
    bool png = false;
};

struct TIconFile {
    int type = 1; // 1 icon, 2 cursor
    QVector<TIconEntry> entries;
    int chosen = 0; // index of the entry drawn
};

// Reads the directory and decodes every entry (the directory's size and depth fields are
// only hints: the entry's own header decides). Raises EInvalidGraphic("Icon image is not
// valid") when the file or any entry is damaged.
TIconFile DecodeIcon(const QByteArray& bytes);

// The entry drawn: the standard 32x32 one when there is one, else the closest larger (both
// sides at least 32, smallest first), else the largest; among equal sizes the deepest.
int ChooseIconEntry(const QVector<TIconEntry>& entries);

} // namespace snap

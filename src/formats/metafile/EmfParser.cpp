/*
 * Turns EMF bytes into a header and a list of records, each a type, an offset and a size into the
 * bytes the document keeps. ParseEmf checks the header, then walks the records by their own sizes
 * until the end record, passing each to CheckRecord before listing it. CheckRecord tests the
 * counts, offsets and object handles the record type carries, with the Require helpers doing the
 * shared parts. One failed check rejects the whole metafile, so the player starts only from a
 * document that passed them all.
 */
#include "formats/metafile/EmfRecords.h"
#include "formats/metafile/MetafileData.h"
#include "formats/metafile/ParseChecks.h"
#include "toolkit/core/Exceptions.h"
#include <algorithm>

namespace snap::metafile {

void ThrowInvalid()
{
    throw EInvalidGraphic(QString::fromLatin1(KInvalidMetafile));
}

namespace {

using u64 = std::uint64_t;

// An optional (offset, size) pair of a bitmap-carrying record.
void RequireOptBlock(const TByteReader& r, std::size_t at)
{
    // Offsets count from the start of the record. A size of 0 means there is no bitmap, and the
    // offset is then not looked at. The values are widened to 64 bits so that later sums cannot
    // wrap.
    const u64 off = r.U32(at), cb = r.U32(at + 4);
    if (cb)
        RequireBlock(r, off, cb, 1);
}

// Text that is not UTF-16 (a lone surrogate) marks a damaged record.
void RequireUtf16(const TByteReader& r, u64 off, u64 n)
{
    for (u64 i = 0; i < n; ++i) {
        const std::uint16_t c = r.U16(off + 2 * i);
        // A high surrogate must be followed by a low one inside the same text: D83D DE00 passes,
        // while D83D 0041, or D83D as the last unit, is refused. The index test comes first so
        // that the look-ahead stays within n.
        if (c >= 0xD800 && c < 0xDC00) {
            Require(i + 1 < n && r.U16(off + 2 * i + 2) >= 0xDC00 &&
                    r.U16(off + 2 * i + 2) < 0xE000);
            // The low half has been checked with its partner; visited by itself it would count as
            // a lone surrogate.
            ++i;
        } else {
            Require(c < 0xDC00 || c >= 0xE000);
        }
    }
}

// Accepts a stock object or a slot of the metafile's own handle table. Slot 0 is reserved for the
// metafile itself, so with nHandles = 3 the usable slots are 1 and 2, and with nHandles = 1 there
// are none.
void RequireHandle(std::uint32_t index, std::uint32_t nHandles)
{
    if (index >= emr::KStockBase) {
        Require(index <= emr::KStockLast);
        return;
    }
    Require(index > 0 && index < nHandles);
}

// Walks the EMF+ records inside a comment record. The caller must have checked that the comment's
// data fits, as end is computed from its stated length. The data begins at 12 and its 4-byte
// identifier is skipped, hence 16. With a length of 32, end is 44 and one record of 28 bytes fills
// it exactly.
void RequireEmfPlus(const TByteReader& r)
{
    const u64 end = 12 + static_cast<u64>(r.U32(8));
    u64 p = 16;
    while (p + 12 <= end) {
        const std::uint16_t type = r.U16(p);
        const u64 size = r.U32(p + 4), dataSize = r.U32(p + 8);
        Require(type >= 0x4001 && type <= 0x403A);
        // A size of at least 12 makes the walk advance, and the limit of end - p keeps p from
        // passing end, so that subtraction cannot wrap.
        Require(size >= 12 && size % 4 == 0 && size <= end - p && dataSize <= size - 12);
        p += size;
    }
}

// Checks one text block whose fixed part begins at at. Its string and spacing offsets count from
// the start of the record, not from at, which is why several blocks can share one record.
void RequireText(const TByteReader& r, std::size_t at, u64 charSize)
{
    // EMRTEXT: reference point, nChars, offString, options, rectangle, offDx
    RequireBlock(r, at, 40, 1);
    // Empty text leaves both offsets unchecked, since there is nothing to read through them.
    const u64 n = r.U32(at + 8);
    if (n == 0)
        return;
    const u64 offString = r.U32(at + 12);
    Require(offString >= at + 40 - 4);
    RequireBlock(r, offString, n, charSize);
    if (charSize == 2)
        RequireUtf16(r, offString, n);
    const u64 offDx = r.U32(at + 36);
    if (offDx) {
        // With ETO_PDY each character has two 32-bit distances, horizontal and vertical, instead
        // of one.
        const u64 unit = (r.U32(at + 16) & 0x2000) ? 8 : 4; // ETO_PDY
        RequireBlock(r, offDx, n, unit);
    }
}

void RequireRegion(const TByteReader& r, std::size_t at, u64 cb)
{
    RequireBlock(r, at, cb, 1);
    if (cb == 0)
        return;
    // A region is a 32-byte header, with its rectangle count at offset 8, followed by 16 bytes per
    // rectangle. The rectangles must fit both the record and the stated cb: 64 bytes hold at most
    // two.
    Require(cb >= 32);
    RequireBlock(r, at + 32, r.U32(at + 8), 16);
    Require(32 + 16 * static_cast<u64>(r.U32(at + 8)) <= cb);
}

// Each case first requires the fixed part of its record, because reads past the end give 0 and
// would make a cut-off record look like one with empty counts. Variable parts are checked after
// that, from the counts just made readable.
void CheckRecord(const TByteReader& r, std::uint32_t type, std::uint32_t nHandles)
{
    const u64 size = r.Size();
    auto minSize = [&](u64 n) { Require(size >= n); };
    switch (type) {
    case emr::POLYBEZIER:
    case emr::POLYGON:
    case emr::POLYLINE:
    case emr::POLYBEZIERTO:
    case emr::POLYLINETO:
        // 8 bytes of type and size, 16 of bounds and 4 of count put the points at 28. A point
        // takes 8 bytes, or 4 in the 16-bit variants.
        minSize(28);
        RequireBlock(r, 28, r.U32(24), 8);
        break;
    case emr::POLYBEZIER16:
    case emr::POLYGON16:
    case emr::POLYLINE16:
    case emr::POLYBEZIERTO16:
    case emr::POLYLINETO16:
        minSize(28);
        RequireBlock(r, 28, r.U32(24), 4);
        break;
    case emr::POLYPOLYLINE:
    case emr::POLYPOLYGON:
    case emr::POLYPOLYLINE16:
    case emr::POLYPOLYGON16: {
        minSize(32);
        const u64 polys = r.U32(24), points = r.U32(28);
        const u64 unit = (type == emr::POLYPOLYLINE || type == emr::POLYPOLYGON) ? 8 : 4;
        // The table of counts is checked before the loop below runs over it, so a huge polys value
        // is refused rather than iterated.
        RequireBlock(r, 32, polys, 4);
        RequireBlock(r, 32 + 4 * polys, points, unit);
        u64 sum = 0;
        for (u64 i = 0; i < polys; ++i)
            sum += r.U32(32 + 4 * i);
        // The single counts may not claim more points than the record holds: counts 3 and 4 need a
        // total of at least 7.
        Require(sum <= points);
        break;
    }
    case emr::POLYDRAW:
        minSize(28);
        // Each entry is a point of 8 bytes plus one type byte; the 16-bit form below needs 4 + 1.
        RequireBlock(r, 28, r.U32(24), 9);
        break;
    case emr::POLYDRAW16:
        minSize(28);
        RequireBlock(r, 28, r.U32(24), 5);
        break;
    case emr::SETWINDOWEXTEX:
    case emr::SETWINDOWORGEX:
    case emr::SETVIEWPORTEXTEX:
    case emr::SETVIEWPORTORGEX:
    case emr::SETBRUSHORGEX:
    case emr::MOVETOEX:
    case emr::LINETO:
    case emr::OFFSETCLIPRGN:
        minSize(16);
        break;
    case emr::SETMAPMODE:
    case emr::SETBKMODE:
    case emr::SETPOLYFILLMODE:
    case emr::SETROP2:
    case emr::SETSTRETCHBLTMODE:
    case emr::SETTEXTALIGN:
    case emr::SETTEXTCOLOR:
    case emr::SETBKCOLOR:
    case emr::RESTOREDC:
    case emr::SETARCDIRECTION:
    case emr::SETMITERLIMIT:
        minSize(12);
        break;
    case emr::SETPIXELV:
        minSize(20);
        break;
    case emr::EXCLUDECLIPRECT:
    case emr::INTERSECTCLIPRECT:
    case emr::ELLIPSE:
    case emr::RECTANGLE:
        minSize(24);
        break;
    case emr::SCALEVIEWPORTEXTEX:
    case emr::SCALEWINDOWEXTEX:
        minSize(24);
        break;
    case emr::ROUNDRECT:
        minSize(32);
        break;
    case emr::ARC:
    case emr::CHORD:
    case emr::PIE:
    case emr::ARCTO:
        minSize(40);
        break;
    case emr::ANGLEARC:
        minSize(28);
        break;
    case emr::SETWORLDTRANSFORM:
        minSize(32);
        break;
    case emr::MODIFYWORLDTRANSFORM:
        minSize(36);
        break;
    case emr::SELECTOBJECT:
    case emr::DELETEOBJECT:
        minSize(12);
        RequireHandle(r.U32(8), nHandles);
        break;
    case emr::CREATEPEN:
        minSize(28);
        RequireHandle(r.U32(8), nHandles);
        // RequireHandle also accepts stock objects, but a new object needs a slot of the table.
        Require(r.U32(8) < emr::KStockBase);
        break;
    case emr::CREATEBRUSHINDIRECT:
        minSize(24);
        RequireHandle(r.U32(8), nHandles);
        Require(r.U32(8) < emr::KStockBase);
        break;
    case emr::EXTCREATEFONTINDIRECTW:
        minSize(12 + 92);
        RequireHandle(r.U32(8), nHandles);
        Require(r.U32(8) < emr::KStockBase);
        RequireUtf16(r, 12 + 28, 32); // the face name field
        break;
    case emr::CREATEPALETTE:
        minSize(16);
        RequireHandle(r.U32(8), nHandles);
        RequireBlock(r, 16, r.U16(14), 4);
        break;
    case emr::SELECTPALETTE:
        minSize(12);
        break;
    case emr::CREATEMONOBRUSH:
    case emr::CREATEDIBPATTERNBRUSHPT:
        minSize(32);
        RequireHandle(r.U32(8), nHandles);
        Require(r.U32(8) < emr::KStockBase);
        RequireOptBlock(r, 16);
        RequireOptBlock(r, 24);
        break;
    case emr::EXTCREATEPEN:
        minSize(52);
        RequireHandle(r.U32(8), nHandles);
        Require(r.U32(8) < emr::KStockBase);
        RequireOptBlock(r, 12);
        RequireOptBlock(r, 20);
        RequireBlock(r, 52, r.U32(48), 4);
        break;
    case emr::EXTTEXTOUTA:
    case emr::EXTTEXTOUTW:
        minSize(76);
        RequireText(r, 36, type == emr::EXTTEXTOUTW ? 2 : 1);
        break;
    case emr::POLYTEXTOUTA:
    case emr::POLYTEXTOUTW: {
        minSize(40);
        const u64 n = r.U32(36);
        RequireBlock(r, 40, n, 40);
        for (u64 i = 0; i < n; ++i)
            RequireText(r, 40 + 40 * i, type == emr::POLYTEXTOUTW ? 2 : 1);
        break;
    }
    case emr::GDICOMMENT:
        minSize(12);
        RequireBlock(r, 12, r.U32(8), 1);
        // The identifier is read only if the comment has at least 4 bytes of data; other comments
        // pass with no look at their content.
        if (r.U32(8) >= 4 && r.U32(12) == emr::KEmfPlusId)
            RequireEmfPlus(r);
        break;
    case emr::EXTSELECTCLIPRGN:
        minSize(16);
        RequireRegion(r, 16, r.U32(8));
        break;
    case emr::FILLRGN:
        minSize(32);
        RequireHandle(r.U32(28), nHandles);
        RequireRegion(r, 32, r.U32(24));
        break;
    case emr::FRAMERGN:
        minSize(40);
        RequireHandle(r.U32(28), nHandles);
        RequireRegion(r, 40, r.U32(24));
        break;
    case emr::INVERTRGN:
    case emr::PAINTRGN:
        minSize(28);
        RequireRegion(r, 28, r.U32(24));
        break;
    case emr::BITBLT:
        minSize(100);
        RequireOptBlock(r, 84);
        RequireOptBlock(r, 92);
        break;
    case emr::STRETCHBLT:
        minSize(108);
        RequireOptBlock(r, 84);
        RequireOptBlock(r, 92);
        break;
    case emr::SETDIBITSTODEVICE:
        minSize(76);
        RequireOptBlock(r, 48);
        RequireOptBlock(r, 56);
        break;
    case emr::STRETCHDIBITS:
        minSize(80);
        RequireOptBlock(r, 48);
        RequireOptBlock(r, 56);
        break;
    default:
        break; // unknown and unchecked records are skipped by the player
    }
}

} // namespace

TEmfDocument ParseEmf(const QByteArray& bytes)
{
    TEmfDocument doc;
    doc.bytes = bytes;
    const TByteReader all(reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()));
    Require(all.Size() >= 88 && all.U32(0) == emr::HEADER && all.U32(40) == KEmfSignature);
    const u64 headerSize = all.U32(4);
    // The header grew over time, so its size tells which of the later fields exist; 88 bytes is
    // the smallest form.
    Require(headerSize >= 88 && headerSize % 4 == 0 && headerSize <= all.Size());
    const TByteReader h = all.Sub(0, headerSize);
    TEmfHeader& hd = doc.header;
    hd.bounds = QRect(QPoint(h.I32(8), h.I32(12)), QPoint(h.I32(16), h.I32(20)));
    hd.frame = QRect(QPoint(h.I32(24), h.I32(28)), QPoint(h.I32(32), h.I32(36)));
    hd.nHandles = h.U16(56);
    const u64 nDesc = h.U32(60), offDesc = h.U32(64);
    if (nDesc) {
        Require(offDesc >= 88);
        RequireBlock(h, offDesc, nDesc, 2);
    }
    hd.devicePixels = QSize(h.I32(72), h.I32(76));
    const QSize mm(h.I32(80), h.I32(84));
    // Millimetres to microns, in 64 bits so the product cannot overflow, then clamped to fit an
    // int: 320 mm give 320000. Negative sizes become 0 and are replaced below.
    hd.deviceMicrons =
        QSize(static_cast<int>(std::clamp<qint64>(qint64(mm.width()) * 1000, 0, 1 << 30)),
              static_cast<int>(std::clamp<qint64>(qint64(mm.height()) * 1000, 0, 1 << 30)));
    if (headerSize >= 100) {
        const u64 cbPixelFormat = h.U32(88), offPixelFormat = h.U32(92);
        if (cbPixelFormat)
            RequireBlock(h, offPixelFormat, cbPixelFormat, 1);
    }
    // The longer header gives the size in microns directly, which is finer than whole millimetres;
    // it counts only if both values are positive.
    if (headerSize >= 108 && h.I32(100) > 0 && h.I32(104) > 0)
        hd.deviceMicrons = QSize(h.I32(100), h.I32(104));
    // A reference device of no size would make the mapping modes divide by zero.
    if (hd.devicePixels.width() <= 0 || hd.devicePixels.height() <= 0 ||
        hd.deviceMicrons.width() <= 0 || hd.deviceMicrons.height() <= 0) {
        hd.devicePixels = QSize(1024, 768);
        hd.deviceMicrons = QSize(320000, 240000);
    }

    const std::uint32_t nHandles = std::max<std::uint32_t>(hd.nHandles, 1);
    doc.records.push_back({emr::HEADER, 0, static_cast<std::uint32_t>(headerSize)});
    u64 off = headerSize;
    bool sawEof = false;
    while (!sawEof) {
        // Bytes that run out before an end record fail here; bytes after the end record are
        // ignored.
        Require(all.Has(off, 8));
        const std::uint32_t type = all.U32(off);
        const u64 size = all.U32(off + 4);
        // The minimum of 8 guarantees progress, and the upper limit keeps off within the data for
        // the next round.
        Require(size >= 8 && size % 4 == 0 && size <= all.Size() - off);
        Require(type != emr::HEADER);
        const TByteReader r = all.Sub(off, size);
        CheckRecord(r, type, nHandles);
        doc.records.push_back(
            {type, static_cast<std::uint32_t>(off), static_cast<std::uint32_t>(size)});
        sawEof = type == emr::EOF_;
        off += size;
    }
    return doc;
}

} // namespace snap::metafile

/*
 * Checks a placeable WMF and indexes its records without drawing anything. ParseWmf verifies the
 * two headers, then walks the records by their stated sizes and passes each to CheckRecord before
 * listing it. The result keeps the file's bytes together with an offset and size per record, so
 * the records mean something only alongside those bytes. Length and count checks are made here
 * once, ahead of playing.
 */
#include "formats/metafile/EmfRecords.h"
#include "formats/metafile/MetafileData.h"
#include "formats/metafile/ParseChecks.h"

namespace snap::metafile {

namespace {

using u64 = std::uint64_t;

// Sizes are in bytes and include the 6-byte record header, so minSize(8) asks for one 16-bit
// parameter and minSize(10) for two. Types not listed pass with the header alone.
void CheckRecord(const TByteReader& r, std::uint16_t f)
{
    const u64 size = r.Size();
    auto minSize = [&](u64 n) { Require(size >= n); };
    switch (f) {
    case wmf::POLYGON:
    case wmf::POLYLINE:
        minSize(8);
        // The count is signed in the file; a negative one must go before the cast, which would
        // turn it into a huge number.
        Require(r.I16(6) >= 0);
        RequireBlock(r, 8, static_cast<u64>(r.I16(6)), 4);
        break;
    case wmf::POLYPOLYGON: {
        minSize(8);
        const u64 polys = r.U16(6);
        // The table of counts has to be inside the record before the loop reads it; only then can
        // the sum of points be checked.
        RequireBlock(r, 8, polys, 2);
        u64 points = 0;
        for (u64 i = 0; i < polys; ++i)
            points += r.U16(8 + 2 * i);
        RequireBlock(r, 8 + 2 * polys, points, 4);
        break;
    }
    case wmf::TEXTOUT: {
        minSize(8);
        Require(r.I16(6) >= 0);
        const u64 n = static_cast<u64>(r.I16(6));
        // The string is padded to an even length and followed by y and x: n = 5 needs 6 + 4 bytes.
        RequireBlock(r, 8, (n + 1) / 2 * 2 + 4, 1);
        break;
    }
    case wmf::EXTTEXTOUT: {
        minSize(14);
        Require(r.I16(10) >= 0);
        const u64 n = static_cast<u64>(r.I16(10));
        const u64 rect = (r.U16(12) & 0x0006) ? 8 : 0; // ETO_OPAQUE | ETO_CLIPPED
        // Only the characters are required. The spacing array after them is optional, and the
        // player looks for it itself.
        RequireBlock(r, 14 + rect, n, 1);
        break;
    }
    case wmf::CREATEPENINDIRECT:
        minSize(16);
        break;
    case wmf::CREATEBRUSHINDIRECT:
        minSize(14);
        break;
    case wmf::CREATEFONTINDIRECT:
        minSize(6 + 18);
        break;
    case wmf::DIBCREATEPATTERNBRUSH:
        minSize(10);
        break;
    case wmf::SELECTOBJECT:
    case wmf::DELETEOBJECT:
    case wmf::SELECTCLIPREGION:
    case wmf::SELECTPALETTE:
    case wmf::SETBKMODE:
    case wmf::SETMAPMODE:
    case wmf::SETROP2:
    case wmf::SETPOLYFILLMODE:
    case wmf::SETTEXTALIGN:
    case wmf::RESTOREDC:
    case wmf::SETSTRETCHBLTMODE:
        minSize(8);
        break;
    case wmf::SETBKCOLOR:
    case wmf::SETTEXTCOLOR:
    case wmf::SETWINDOWORG:
    case wmf::SETWINDOWEXT:
    case wmf::SETVIEWPORTORG:
    case wmf::SETVIEWPORTEXT:
    case wmf::OFFSETWINDOWORG:
    case wmf::OFFSETVIEWPORTORG:
    case wmf::LINETO:
    case wmf::MOVETO:
    case wmf::OFFSETCLIPRGN:
    case wmf::FILLREGION:
        minSize(10);
        break;
    case wmf::SCALEWINDOWEXT:
    case wmf::SCALEVIEWPORTEXT:
    case wmf::EXCLUDECLIPRECT:
    case wmf::INTERSECTCLIPRECT:
    case wmf::ELLIPSE:
    case wmf::RECTANGLE:
        minSize(14);
        break;
    case wmf::SETPIXEL:
        minSize(14);
        break;
    case wmf::ROUNDRECT:
        minSize(18);
        break;
    case wmf::PATBLT:
        minSize(18);
        break;
    case wmf::ARC:
    case wmf::PIE:
    case wmf::CHORD:
        minSize(22);
        break;
    case wmf::DIBBITBLT:
        minSize(22);
        break;
    case wmf::DIBSTRETCHBLT:
        minSize(26);
        break;
    case wmf::STRETCHDIB:
        minSize(28);
        break;
    case wmf::SETDIBTODEV:
        minSize(24);
        break;
    case wmf::CREATEREGION:
        minSize(6 + 20);
        break;
    default:
        break;
    }
}

} // namespace

TWmfDocument ParseWmf(const QByteArray& bytes)
{
    TWmfDocument doc;
    doc.bytes = bytes;
    const TByteReader all(reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()));
    // Placeable header, then the 18-byte metafile header.
    Require(all.Size() >= 22 + 18 && all.U32(0) == KPlaceableKey);
    // The checksum is the exclusive or of the ten words before it.
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= all.U16(2 * i);
    Require(sum == all.U16(20));
    const int left = all.I16(6), top = all.I16(8), right = all.I16(10), bottom = all.I16(12);
    // This QRect constructor takes an inclusive bottom right corner, hence the minus one: left 0
    // and right 100 give a width of 100.
    doc.header.bbox = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    doc.header.inch = all.U16(14);
    Require(doc.header.inch > 0);

    const std::uint16_t type = all.U16(22), headerWords = all.U16(24), version = all.U16(26);
    Require((type == 1 || type == 2) && headerWords == 9);
    Require(version == 0x0100 || version == 0x0300);
    doc.header.nObjects = all.U16(32);

    u64 off = 22 + 18;
    bool sawEof = false;
    while (!sawEof) {
        // Some writers leave off the closing EOF record: the data ending on a record is enough.
        if (off == all.Size())
            break;
        Require(all.Has(off, 6));
        // Sizes are stored in 16-bit words. Widening before doubling keeps a large value from
        // wrapping round to a small one.
        const u64 size = static_cast<u64>(all.U32(off)) * 2;
        const std::uint16_t f = all.U16(off + 4);
        // The lower bound also makes the loop advance; a size of zero would keep it on the same
        // record for good. The upper bound is a subtraction from the remaining length, which
        // cannot overflow.
        Require(size >= 6 && size <= all.Size() - off);
        CheckRecord(all.Sub(off, size), f);
        doc.records.push_back(
            {f, static_cast<std::uint32_t>(off), static_cast<std::uint32_t>(size)});
        // The closing record is listed too, and bytes after it are not looked at.
        sawEof = f == wmf::EOF_;
        off += size;
    }
    return doc;
}

} // namespace snap::metafile

/*
 * Builds EMF and WMF files in memory that ask for a lot of drawing: one run-length coded bitmap
 * drawn up to 2000 times, or one polyline of up to 16 << 20 points. EmfRecord and WmfRecord put a
 * type and size before the parameters, and Emf and Wmf add the file header and end record around
 * the body. Emf can't count the body's records itself, so its caller must pass the right number.
 * HostileMetafiles pairs names with functions, so a file is built only when its function is
 * called.
 */
#include "support/HostileMetafiles.h"

#include <QtEndian>

namespace snap::test {

namespace {

void Add32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

void Add16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

// BITMAPINFOHEADER and two colours (white, dark red) of a bottom-up side x side BI_RLE8 bitmap;
// its bits draw two stripes, everything else is index 0.
QByteArray RleHeader(int side, int bitsSize)
{
    QByteArray h;
    for (quint32 v : {40u, quint32(side), quint32(side)})
        Add32(h, v);
    Add16(h, 1);
    Add16(h, 8);
    for (quint32 v : {1u, quint32(bitsSize), 3780u, 3780u, 2u, 0u})
        Add32(h, v);
    Add32(h, 0x00FFFFFF);
    Add32(h, 0x00C00000);
    return h;
}

QByteArray RleBits()
{
    // 32 rows of a 1020-pixel stripe at the bottom, 127 rows up a 510-pixel one, end of bitmap.
    QByteArray b;
    // Each ff01 is a run of 255 pixels of colour 1 and 0000 ends the row, so four runs make 1020
    // pixels. All the bits come to 320 + 4 + 192 + 2 = 518 bytes, whatever the bitmap's side.
    for (int row = 0; row < 32; ++row)
        b += QByteArray::fromHex("ff01ff01ff01ff010000");
    // Moves the position 0 right and 127 up, from row 32 to row 159.
    b += QByteArray::fromHex("0002007f");
    for (int row = 0; row < 32; ++row)
        b += QByteArray::fromHex("ff01ff010000");
    return b + QByteArray::fromHex("0001");
}

QByteArray EmfRecord(quint32 type, const QByteArray& params)
{
    QByteArray r;
    Add32(r, type);
    // The size counts the 8 bytes of type and size as well as the padding: 5 parameter bytes give
    // 8 + 8 = 16.
    Add32(r, quint32(8 + (params.size() + 3) / 4 * 4));
    r.append(params);
    while (r.size() % 4)
        r.append('\0');
    return r;
}

QByteArray Emf(const QByteArray& body, int records, int side)
{
    // side pixels at 96 dpi in 0.01 mm
    const qint32 frame = qint32((qint64(side) * 2540 + 48) / 96);
    QByteArray h;
    Add32(h, 1);
    Add32(h, 88);
    for (qint32 v : {0, 0, side - 1, side - 1, 0, 0, frame, frame})
        Add32(h, quint32(v));
    Add32(h, 0x464D4520);
    Add32(h, 0x10000);
    Add32(h, 0); // size, below
    Add32(h, quint32(records + 2));
    Add16(h, 2);
    Add16(h, 0);
    for (quint32 v : {0u, 0u, 0u})
        Add32(h, v);
    // reference device: side pixels on frame / 100 mm, so one pixel per picture pixel
    for (qint32 v : {side, side, std::max(1, frame / 100), std::max(1, frame / 100)})
        Add32(h, quint32(v));
    QByteArray eof;
    for (quint32 v : {0u, 16u, 20u})
        Add32(eof, v);
    QByteArray all = h + body + EmfRecord(14, eof);
    // The total is known only now, so it replaces the zero written at byte 48.
    qToLittleEndian(quint32(all.size()), all.data() + 48);
    return all;
}

QByteArray WmfRecord(quint16 function, const QByteArray& params)
{
    QByteArray r;
    // WMF sizes are in 16-bit words, 3 of them for size and function: 4 parameter bytes give 5.
    Add32(r, quint32(3 + (params.size() + 1) / 2));
    Add16(r, function);
    r.append(params);
    if (r.size() % 2)
        r.append('\0');
    return r;
}

QByteArray Wmf(const QByteArray& body, qint16 side, quint16 inch)
{
    QByteArray p;
    Add32(p, 0x9AC6CDD7u);
    Add16(p, 0);
    for (qint16 v : {qint16(0), qint16(0), side, side})
        Add16(p, quint16(v));
    Add16(p, inch);
    Add32(p, 0);
    quint16 sum = 0;
    // The checksum is the XOR of the ten words before it. Going through quint8 keeps a negative
    // char from spreading its sign into the high byte.
    for (int i = 0; i < 10; ++i)
        sum ^= quint16(quint8(p[2 * i]) | (quint8(p[2 * i + 1]) << 8));
    Add16(p, sum);
    const QByteArray rest = body + WmfRecord(0, {});
    quint32 largest = 3;
    // Steps from record to record by their own sizes, as the header must give the largest one. A
    // size is at least 3 words, so the loop ends.
    for (qsizetype at = 0; at + 4 <= rest.size();) {
        const quint32 words = qFromLittleEndian<quint32>(rest.constData() + at);
        largest = std::max(largest, words);
        at += qsizetype(words) * 2;
    }
    QByteArray h;
    Add16(h, 1);
    Add16(h, 9);
    Add16(h, 0x300);
    // In words, counting this 18-byte header and the records but not the 22 bytes of p in front.
    Add32(h, quint32((18 + rest.size()) / 2));
    Add16(h, 1);
    Add32(h, largest);
    Add16(h, 0);
    return p + h + rest;
}

// Points as 16-bit x, y pairs going up and down across a 1000 x 1000 box.
QByteArray ZigZag(int points)
{
    QByteArray b(qsizetype(points) * 4, Qt::Uninitialized);
    char* p = b.data();
    // The first four points are (0, 0), (7, 999), (14, 0) and (21, 998).
    for (int i = 0; i < points; ++i, p += 4) {
        qToLittleEndian(quint16((i * 7) % 1000), p);
        qToLittleEndian(quint16((i % 2) ? 999 - (i / 2) % 1000 : (i / 3) % 1000), p + 2);
    }
    return b;
}

} // namespace

QByteArray HostileEmfBitmaps(int records, int side)
{
    const QByteArray bits = RleBits();
    const QByteArray header = RleHeader(side, int(bits.size()));
    QByteArray rec;
    for (qint32 v : {0, 0, side - 1, side - 1}) // bounds
        Add32(rec, quint32(v));
    for (qint32 v : {0, 0, 0, 0, side, side}) // dest x, y; source x, y, cx, cy
        Add32(rec, quint32(v));
    // Offsets count from the record's start: 8 bytes of type and size plus 72 of fields make 80,
    // and the bits follow the 48 bytes of header and colours at 128.
    Add32(rec, 80);
    Add32(rec, quint32(header.size()));
    Add32(rec, quint32(80 + header.size()));
    Add32(rec, quint32(bits.size()));
    Add32(rec, 0);          // DIB_RGB_COLORS
    Add32(rec, 0x00CC0020); // SRCCOPY
    Add32(rec, quint32(side));
    Add32(rec, quint32(side));
    rec += header + bits;
    // One record takes 648 bytes, so a file with 20 of them is only 88 + 12960 + 20 = 13068 bytes
    // long.
    const QByteArray one = EmfRecord(81, rec);
    QByteArray body;
    for (int i = 0; i < records; ++i)
        body += one;
    return Emf(body, records, side);
}

QByteArray HostileWmfBitmaps(int records, int side)
{
    const QByteArray bits = RleBits();
    QByteArray rec;
    Add32(rec, 0x00CC0020);
    Add16(rec, 0); // DIB_RGB_COLORS
    for (qint16 v : {qint16(side), qint16(side), qint16(0), qint16(0), qint16(side), qint16(side),
                     qint16(0), qint16(0)})
        Add16(rec, quint16(v)); // source h, w, y, x; dest h, w, y, x
    rec += RleHeader(side, int(bits.size())) + bits;
    const QByteArray one = WmfRecord(0x0F43, rec);
    QByteArray body;
    // MM_ANISOTROPIC with a window of the box
    body += WmfRecord(0x0103, QByteArray::fromHex("0800"));
    QByteArray ext;
    Add16(ext, quint16(side));
    Add16(ext, quint16(side));
    body += WmfRecord(0x020C, ext);
    for (int i = 0; i < records; ++i)
        body += one;
    return Wmf(body, qint16(std::min(side, 32767)), 96);
}

QByteArray EmfPolyline16(int points)
{
    QByteArray rec;
    for (qint32 v : {0, 0, 999, 999})
        Add32(rec, quint32(v));
    Add32(rec, quint32(points));
    rec.append(ZigZag(points));
    return Emf(EmfRecord(87, rec), 1, 1000);
}

QByteArray WmfPolyline(int points)
{
    QByteArray rec;
    // The count has 16 bits here, against 32 in the EMF record, so points must fit in that.
    Add16(rec, quint16(points));
    rec.append(ZigZag(points));
    QByteArray ext;
    Add16(ext, 1000);
    Add16(ext, 1000);
    // The mapping mode is set before the window extent, because an extent set in a fixed-scale
    // mode is ignored.
    return Wmf(WmfRecord(0x0103, QByteArray::fromHex("0800")) + WmfRecord(0x020C, ext) +
                   WmfRecord(0x0325, rec),
               1000, 96);
}

std::vector<THostileFile> HostileMetafiles()
{
    return {
        {QStringLiteral("emf-20-rle-4096"), [] { return HostileEmfBitmaps(20); }},
        {QStringLiteral("wmf-20-rle-4096"), [] { return HostileWmfBitmaps(20); }},
        {QStringLiteral("emf-2000-rle-4096"), [] { return HostileEmfBitmaps(2000); }},
        {QStringLiteral("wmf-2000-rle-4096"), [] { return HostileWmfBitmaps(2000); }},
        {QStringLiteral("emf-polyline16-16M"), [] { return EmfPolyline16(16 << 20); }},
        {QStringLiteral("emf-polyline16-100k"), [] { return EmfPolyline16(100000); }},
        {QStringLiteral("wmf-polyline-32767"), [] { return WmfPolyline(32767); }},
    };
}

} // namespace snap::test

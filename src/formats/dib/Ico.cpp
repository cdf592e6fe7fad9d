/*
 * Decodes icon and cursor files into 32-bit images and picks the one to draw. DecodeIcon validates
 * the directory, then sends each entry's bytes down the PNG path or to DecodeDib, going by the
 * signature in the data itself. A pixel budget carried through the loop shrinks with each decoded
 * entry, and damage found on either path ends in the same EInvalidGraphic message, so one bad
 * entry refuses the whole file.
 */
#include "formats/dib/Ico.h"

#include "formats/dib/Dib.h"
#include "formats/dib/Png.h"
#include "toolkit/core/Exceptions.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace snap {

namespace {

[[noreturn]] void Invalid()
{
    throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
}

constexpr int kDirHeader = 6;
constexpr int kDirEntry = 16;

QImage DecodePngEntry(const uchar* p, qsizetype length, qint64 maxPixels)
{
    // Sizes and chunk lengths checked before Qt allocates anything.
    QSize size;
    // PngChunksSound has to come first in this condition, because it fills size from the IHDR for
    // the tests after it.
    if (!PngChunksSound(p, length, &size) || size.width() > kIconMaxSide ||
        size.height() > kIconMaxSide || qint64(size.width()) * size.height() > maxPixels)
        Invalid();
    // fromRawData borrows p without copying, so the caller's bytes must outlive the reader; they
    // do, as decoding ends before the return.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(p), length);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoTransform(false);
    QImage image;
    // The caps were checked against the IHDR's size, so a picture of any other size is refused.
    if (!reader.read(&image) || image.isNull() || image.size() != size)
        Invalid();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TIconFile DecodeIcon(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < kDirHeader)
        Invalid();
    const quint16 reserved = qFromLittleEndian<quint16>(p);
    const quint16 type = qFromLittleEndian<quint16>(p + 2);
    const quint16 count = qFromLittleEndian<quint16>(p + 4);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0)
        Invalid();
    // The whole directory must be present before the loop reads it: two entries need 6 + 2 * 16 =
    // 38 bytes.
    if (size < kDirHeader + qsizetype(count) * kDirEntry)
        Invalid();

    TIconFile file;
    file.type = type;
    file.entries.reserve(count);
    qint64 budget = kIconMaxTotalPixels;
    for (int i = 0; i < count; ++i) {
        const uchar* e = p + kDirHeader + i * kDirEntry;
        const quint32 length = qFromLittleEndian<quint32>(e + 8);
        const quint32 offset = qFromLittleEndian<quint32>(e + 12);
        // Testing offset first keeps the unsigned subtraction from wrapping. With size 100 and
        // offset 90, a length of 20 exceeds the remaining 10 and is refused.
        if (length == 0 || offset > quint64(size) || length > quint64(size) - offset)
            Invalid();
        const uchar* data = p + offset;
        TIconEntry entry;
        if (IsPngSignature(data, length)) {
            entry.image = DecodePngEntry(data, length, budget);
            entry.bitCount = 32;
            entry.png = true;
        } else {
            try {
                TDibOptions options;
                options.iconEntry = true;
                // The side cap alone allows 4096 * 4096 = 16777216 pixels, half the file's budget,
                // so after two such entries nothing is left for a third.
                options.maxPixels = qMin(qint64(kIconMaxSide) * kIconMaxSide, budget);
                TDib dib = DecodeDib(data, length, options);
                if (dib.image.width() > kIconMaxSide || dib.image.height() > kIconMaxSide)
                    Invalid();
                entry.image = dib.image.convertToFormat(QImage::Format_ARGB32);
                entry.bitCount = dib.bitCount;
            } catch (const EInvalidGraphic&) {
                // DecodeDib raises the bitmap message; it is replaced by the icon one here.
                Invalid();
            }
        }
        if (entry.image.isNull())
            Invalid();
        // Many entries may share one large picture's bytes: bound the work for the whole file.
        budget -= qint64(entry.image.width()) * entry.image.height();
        if (budget < 0)
            Invalid();
        file.entries.append(std::move(entry));
    }
    file.chosen = ChooseIconEntry(file.entries);
    return file;
}

int ChooseIconEntry(const QVector<TIconEntry>& entries)
{
    // The comparison is strict, so of two entries equal in size and depth the earlier one stays.
    auto better = [&](int a, int b) { // b beats a among equal sizes
        return entries[b].bitCount > entries[a].bitCount;
    };
    int standard = -1;
    int larger = -1;
    int largest = -1;
    for (int i = 0; i < entries.size(); ++i) {
        const QSize s = entries[i].image.size();
        if (s == QSize(32, 32)) {
            if (standard < 0 || better(standard, i))
                standard = i;
        } else if (s.width() >= 32 && s.height() >= 32) {
            if (larger < 0) {
                larger = i;
            } else {
                const QSize l = entries[larger].image.size();
                const qint64 area = qint64(s.width()) * s.height();
                const qint64 larea = qint64(l.width()) * l.height();
                // Smallest area wins: 48x48 (2304 pixels) replaces 256x256 (65536 pixels).
                if (area < larea || (area == larea && better(larger, i)))
                    larger = i;
            }
        }
        // Tracked for every entry, but the result counts only when none reaches 32 on both sides,
        // as with 16x16 and 24x24, where 24x24 is chosen.
        if (largest < 0) {
            largest = i;
        } else {
            const QSize l = entries[largest].image.size();
            const qint64 area = qint64(s.width()) * s.height();
            const qint64 larea = qint64(l.width()) * l.height();
            if (area > larea || (area == larea && better(largest, i)))
                largest = i;
        }
    }
    if (standard >= 0)
        return standard;
    if (larger >= 0)
        return larger;
    // An empty list also gives 0, which is then no valid index; DecodeIcon avoids this by refusing
    // a count of 0.
    return qMax(largest, 0);
}

} // namespace snap

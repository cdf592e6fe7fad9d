#pragma once

// Parsed metafiles: the header fields the player needs and the list of records, each checked to
// lie inside the data. The bytes are shared with the graphic that holds them.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "formats/metafile/ByteReader.h"
#include "toolkit/core/Exceptions.h"

namespace snap::metafile {

inline constexpr const char* KInvalidMetafile = "Metafile is not valid";
[[noreturn]] void ThrowInvalid();

// A conversion whose result would pass KMaxConvertedBytes, or whose drawing runs out of its work
// budget, is refused with this and gives no bytes at all.
inline constexpr const char* KTooLargeToConvert = "Metafile is too large to convert";
class ETooLargeToConvert : public EInvalidGraphic {
public:
    ETooLargeToConvert() : EInvalidGraphic(QString::fromLatin1(KTooLargeToConvert)) {}
};
// Well inside what the program opens (files and clipboard data), so it opens what it writes.
inline constexpr qsizetype KMaxConvertedBytes = qsizetype(64) << 20;

struct TRecord {
    std::uint32_t type = 0; // EMF record type, or WMF function number
    std::uint32_t offset = 0;
    std::uint32_t size = 0; // bytes, header included
};

struct TEmfHeader {
    QRect bounds; // reference device pixels, inclusive
    QRect frame;  // 0.01 mm, inclusive
    std::uint32_t nHandles = 0;
    QSize devicePixels;  // reference device size in pixels
    QSize deviceMicrons; // and in micrometres
};

struct TEmfDocument {
    QByteArray bytes;
    TEmfHeader header;
    std::vector<TRecord> records; // the header record first, EOF last
    TByteReader Record(const TRecord& r) const
    {
        return TByteReader(reinterpret_cast<const unsigned char*>(bytes.constData()) + r.offset,
                           r.size);
    }
};

struct TWmfHeader {
    QRect bbox; // logical units, left/top inclusive, right/bottom exclusive
    int inch = 1440;
    int nObjects = 0;
};

struct TWmfDocument {
    QByteArray bytes;
    TWmfHeader header;
    std::vector<TRecord> records;
    TByteReader Record(const TRecord& r) const
    {
        return TByteReader(reinterpret_cast<const unsigned char*>(bytes.constData()) + r.offset,
                           r.size);
    }
};

// Both raise EInvalidGraphic("Metafile is not valid") for anything that does not fit.
TEmfDocument ParseEmf(const QByteArray& bytes);
TWmfDocument ParseWmf(const QByteArray& bytes);

inline constexpr std::uint32_t KPlaceableKey = 0x9AC6CDD7u;
inline constexpr std::uint32_t KEmfSignature = 0x464D4520u;
inline constexpr int KMaxHandles = 65535;

} // namespace snap::metafile

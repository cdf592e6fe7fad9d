#pragma once

// Little-endian record assembly for the metafile writers.

#include <QByteArray>
#include <QImage>
#include <cstdint>

namespace snap::metafile {

class TByteWriter {
public:
    QByteArray bytes;
    void U8(std::uint8_t v) { bytes.append(static_cast<char>(v)); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Pad(int multiple)
    {
        while (bytes.size() % multiple)
            U8(0);
    }
    void PutU16At(qsizetype at, std::uint16_t v)
    {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>(v >> 8);
    }
    void PutU32At(qsizetype at, std::uint32_t v)
    {
        PutU16At(at, static_cast<std::uint16_t>(v & 0xFFFF));
        PutU16At(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
};

// A BITMAPINFOHEADER followed by 32-bit bottom-up BI_RGB bits.
inline QByteArray PackedDib32(const QImage& source)
{
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    TByteWriter w;
    w.U32(40);
    w.I32(img.width());
    w.I32(img.height());
    w.U16(1);
    w.U16(32);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(img.width() * img.height() * 4));
    w.I32(3780);
    w.I32(3780);
    w.U32(0);
    w.U32(0);
    for (int y = img.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            w.U32(line[x]);
    }
    return w.bytes;
}

// Same with 24-bit bits, which every WMF reader knows.
inline QByteArray PackedDib24(const QImage& source)
{
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    TByteWriter w;
    const int stride = (img.width() * 3 + 3) / 4 * 4;
    w.U32(40);
    w.I32(img.width());
    w.I32(img.height());
    w.U16(1);
    w.U16(24);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(stride * img.height()));
    w.I32(3780);
    w.I32(3780);
    w.U32(0);
    w.U32(0);
    for (int y = img.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            w.U8(static_cast<std::uint8_t>(qBlue(line[x])));
            w.U8(static_cast<std::uint8_t>(qGreen(line[x])));
            w.U8(static_cast<std::uint8_t>(qRed(line[x])));
        }
        for (int p = img.width() * 3; p < stride; ++p)
            w.U8(0);
    }
    return w.bytes;
}

inline std::uint32_t ColorRefOf(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

} // namespace snap::metafile

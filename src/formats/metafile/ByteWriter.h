/*
 * Appends integers to a growing byte array, low byte first, the wider ones built from the
 * narrower, and can overwrite values already written.
 */
#pragma once

// Little-endian record assembly for the metafile writers.

#include <QByteArray>
#include <QColor>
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
    // Appends zeros until the whole length divides by multiple, which must not be 0: 5 bytes
    // padded to 4 become 8.
    void Pad(int multiple)
    {
        while (bytes.size() % multiple)
            U8(0);
    }
    // Overwrites without growing: both bytes must already have been written.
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

// Red goes in the low byte and alpha is dropped: red 255, green 128, blue 0 gives 0x80FF.
inline std::uint32_t ColorRefOf(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

} // namespace snap::metafile

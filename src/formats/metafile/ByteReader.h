#pragma once

// Little-endian reads from a byte span. Every read is bounds-checked: a read past the end gives 0
// and marks the reader failed, so record decoders never touch memory outside their record.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace snap::metafile {

class TByteReader {
public:
    TByteReader() = default;
    TByteReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Size() const { return size_; }
    const unsigned char* Data() const { return data_; }
    bool Failed() const { return failed_; }
    bool Has(std::size_t offset, std::size_t count) const
    {
        return offset <= size_ && count <= size_ - offset;
    }

    std::uint8_t U8(std::size_t offset) const
    {
        if (!Has(offset, 1))
            return Fail();
        return data_[offset];
    }
    std::uint16_t U16(std::size_t offset) const
    {
        if (!Has(offset, 2))
            return Fail();
        return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }
    std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
    std::uint32_t U32(std::size_t offset) const
    {
        if (!Has(offset, 4))
            return Fail();
        return static_cast<std::uint32_t>(data_[offset]) |
               (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
    }
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    float F32(std::size_t offset) const
    {
        const std::uint32_t bits = U32(offset);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A sub-span, empty (and failed) when it does not fit.
    TByteReader Sub(std::size_t offset, std::size_t count) const
    {
        if (!Has(offset, count)) {
            Fail();
            return {};
        }
        return TByteReader(data_ + offset, count);
    }

private:
    std::uint8_t Fail() const
    {
        failed_ = true;
        return 0;
    }
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    mutable bool failed_ = false;
};

} // namespace snap::metafile

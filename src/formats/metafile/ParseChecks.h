#pragma once

// The checks both parsers build their record validation from.

#include <cstdint>

#include "formats/metafile/ByteReader.h"
#include "formats/metafile/MetafileData.h"

namespace snap::metafile {

inline void Require(bool ok)
{
    if (!ok)
        ThrowInvalid();
}

// A block [off, off + count * unit) must lie inside the record.
inline void RequireBlock(const TByteReader& r, std::uint64_t off, std::uint64_t count,
                         std::uint64_t unit)
{
    Require(off <= r.Size() && count * unit <= r.Size() - off);
}

} // namespace snap::metafile

// DecodeDib on arbitrary bytes: packed and split forms, plain and icon entries.
#include "formats/dib/Dib.h"
#include "toolkit/core/Exceptions.h"

#include <cstdint>

// Bit 0 of the first byte sets iconEntry and bit 1 chooses the split call; EInvalidGraphic is an
// accepted outcome, other exceptions escape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    snap::TDibOptions options;
    options.iconEntry = data[0] & 1;
    const uchar* p = data + 2;
    const qsizetype n = qsizetype(size) - 2;
    try {
        if (data[0] & 2) {
            // With 100 bytes left, 10 splits at 40 and 200 is capped at 100.
            const qsizetype split = qMin<qsizetype>(n, qsizetype(data[1]) * 4);
            snap::DecodeDib(p, split, p + split, n - split, options);
        } else {
            snap::DecodeDib(p, n, options);
        }
    } catch (const snap::EInvalidGraphic&) {
    }
    return 0;
}

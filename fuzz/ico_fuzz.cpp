// An icon file loaded: every entry decoded, the chosen one kept, the bytes given back as read.
#include "formats/graphics/Icon.h"
#include "toolkit/core/Exceptions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    snap::TIcon icon;
    try {
        icon.LoadFromBytes(bytes);
    } catch (const snap::EInvalidGraphic&) {
        return 0;
    }
    if (icon.SaveToBytes(QString()) != bytes || icon.Width() <= 0 || icon.Height() <= 0)
        std::abort();
    return 0;
}

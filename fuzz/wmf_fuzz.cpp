// Parses arbitrary bytes as a placeable WMF; anything but "Metafile is not valid" is a finding.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "formats/metafile/MetafileData.h"
#include "toolkit/core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        snap::metafile::ParseWmf(bytes);
    } catch (const snap::EInvalidGraphic&) {
    }
    return 0;
}

/*
 * Recognises PNG data and walks its chunks from the signature to IEND, checking each claimed
 * length against the bytes present without decoding anything.
 */
#include "formats/dib/Png.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace snap {

bool IsPngSignature(const uchar* data, qsizetype size)
{
    static const uchar sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return data && size >= 8 && std::equal(sig, sig + 8, data);
}

bool PngChunksSound(const uchar* data, qsizetype size, QSize* imageSize)
{
    if (!IsPngSignature(data, size))
        return false;
    qsizetype pos = 8;
    bool first = true;
    while (true) {
        // A chunk takes 12 bytes besides its data. Data that ends before IEND fails here, and this
        // test also keeps the subtraction below from going negative.
        if (size - pos < 12)
            return false;
        const quint32 length = qFromBigEndian<quint32>(data + pos);
        const uchar* type = data + pos + 4;
        if (length > 0x7FFFFFFFu || qint64(length) > size - pos - 12)
            return false;
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return false;
            const quint32 w = qFromBigEndian<quint32>(data + pos + 8);
            const quint32 h = qFromBigEndian<quint32>(data + pos + 12);
            if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
                return false;
            if (imageSize)
                *imageSize = QSize(int(w), int(h));
            first = false;
        }
        // Each pass advances by at least 12 bytes, so the loop must end.
        pos += 12 + qsizetype(length);
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
    }
}

} // namespace snap

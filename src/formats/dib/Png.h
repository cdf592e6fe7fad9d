#pragma once

// A look at PNG data before Qt's reader gets it: the reader trusts chunk lengths and would
// allocate whatever a damaged text chunk claims.

#include <QSize>
#include <QtGlobal>

namespace snap {

bool IsPngSignature(const uchar* data, qsizetype size);

// True when data is a PNG whose chunks all lie inside it, starting with a proper IHDR and
// ending with IEND; *imageSize gets the IHDR's width and height.
bool PngChunksSound(const uchar* data, qsizetype size, QSize* imageSize);

} // namespace snap

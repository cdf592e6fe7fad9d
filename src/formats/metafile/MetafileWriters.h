#pragma once

// Conversions between the two formats, by playing one onto a device that records the other.

#include <QByteArray>

#include "formats/metafile/MetafileData.h"

namespace snap::metafile {

// A placeable WMF of the same picture and the same natural size (within rounding).
QByteArray EmfToWmf(const TEmfDocument& emf);
// An EMF of the same picture and the same natural size (within rounding).
QByteArray WmfToEmf(const TWmfDocument& wmf);

} // namespace snap::metafile

#pragma once

// Helpers shared by the EMF and WMF record decoders.

#include <QImage>
#include <QPainterPath>
#include <QString>

#include "formats/metafile/ByteReader.h"

namespace snap::metafile {

class TGdiPlayer;

// A DIB from its header block and bits block; a null image for anything the decoder refuses
// or that is too large to draw from a metafile. topDown tells how source rows count.
// Decoding is paid from p's work budget.
QImage DecodeRecordDib(TGdiPlayer& p, const TByteReader& header, const TByteReader& bits,
                       bool* bottomUp);
// A packed DIB (header, palette and bits in one block).
QImage DecodePackedDib(TGdiPlayer& p, const TByteReader& block, bool* bottomUp);

// UTF-16LE text of n characters.
QString Utf16At(const TByteReader& r, std::size_t off, std::size_t n);
// Text of n single-byte characters, read as Latin-1; empty when it does not fit.
QString Latin1At(const TByteReader& r, std::size_t off, std::size_t n);

// The source rectangle of a DIB as image rows top-down.
QRectF SourceRect(const QImage& img, bool bottomUp, double x, double y, double w, double h);
// Draws src of img into dest (logical); a negative extent of dest mirrors the image.
void DrawDib(TGdiPlayer& p, QImage img, QRectF dest, QRectF src, std::uint32_t rop);

// GDI region data (RGNDATA) rectangles as a path; at most a bounded number of rectangles.
QPainterPath RegionPath(const TByteReader& r, std::size_t off, std::uint32_t cb);

} // namespace snap::metafile

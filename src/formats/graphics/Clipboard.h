#pragma once

// Pictures to and from clipboard data (QMimeData), so the commands and the tests need no real
// clipboard.

#include "formats/graphics/Graphics.h"

#include <QString>
#include <memory>

class QMimeData;

namespace snap {

// Clipboard data larger than this is refused as "Invalid clipboard format".
constexpr qsizetype kMaxClipboardBytes = qsizetype(256) << 20;

// The picture's clipboard data: a bitmap as an image (Qt offers image/png, image/bmp, ... to
// other programs); an empty picture gives empty data. An icon raises EClipboardException
// "Clipboard does not support Icons".
std::unique_ptr<QMimeData> PictureToMime(const TPicture& picture);

// True when some format of mime is one GraphicFromMime takes.
bool ClipboardHasPicture(const QMimeData* mime);

// The first format of mime->formats(), in that order, that is a picture: a registered reader's
// type, an image Qt decodes (image/png, image/bmp, image/jpeg, ..., application/x-qt-image).
// nullptr when no format is a picture; EClipboardException("Invalid clipboard format") when the
// chosen format's data does not decode or is too large.
std::unique_ptr<TGraphic> GraphicFromMime(const QMimeData* mime);

// Readers for further MIME types (metafiles: image/x-emf, image/x-wmf, ...). A reader raises
// any Exception for bad data; it is reported as "Invalid clipboard format". A registered type
// is tried before the built-in image types.
using TMimeGraphicReader = std::unique_ptr<TGraphic> (*)(const QByteArray& data);
void RegisterMimeGraphicReader(const QString& mimeType, TMimeGraphicReader reader);

} // namespace snap

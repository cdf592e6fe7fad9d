// Clipboard data turned into a picture the way Paste New does it (ClipboardHasPicture, then
// GraphicFromMime), for every type the program takes. The first byte picks the type (low seven
// bits) and whether a second type comes after it with the same data (top bit); the rest is the
// data. Pictures Qt hands over already decoded (application/x-qt-image) are decoded here first.
#include "formats/graphics/Clipboard.h"
#include "formats/graphics/Metafile.h"
#include "toolkit/core/Exceptions.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QStringList>
#include <cstdint>

namespace {

const QString KQtImage = QStringLiteral("application/x-qt-image");

// Seeds count on the first five staying where they are.
QStringList Types()
{
    QStringList types = {QStringLiteral("image/png"), QStringLiteral("image/bmp"),
                         QStringLiteral("image/x-emf"), QStringLiteral("image/x-wmf"), KQtImage};
    for (const QString& t : snap::TMetafile::ClipboardMimeTypes())
        types << t;
    types << QStringLiteral("image/x-bmp") << QStringLiteral("image/x-ms-bmp")
          << QStringLiteral("image/x-win-bitmap") << QStringLiteral("text/plain");
    for (const QByteArray& t : QImageReader::supportedMimeTypes())
        types << QString::fromLatin1(t);
    types.removeDuplicates();
    return types;
}

void Offer(QMimeData& mime, const QString& type, const QByteArray& bytes)
{
    if (type != KQtImage) {
        mime.setData(type, bytes);
        return;
    }
    QImage image;
    if (bytes.size() < (1 << 20)) {
        QImageReader::setAllocationLimit(64);
        image = QImage::fromData(bytes);
    }
    mime.setImageData(image);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QStringList types = Types();
    if (size < 1)
        return 0;
    QMimeData mime;
    const qsizetype first = (data[0] & 0x7F) % types.size();
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    Offer(mime, types[first], bytes);
    if (data[0] & 0x80)
        Offer(mime, types[(first + 1) % types.size()], bytes);
    try {
        if (snap::ClipboardHasPicture(&mime))
            snap::GraphicFromMime(&mime);
    } catch (const snap::EClipboardException&) {
    }
    return 0;
}

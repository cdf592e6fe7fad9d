// Clipboard data of any listed type turned into a picture.
#include "toolkit/core/Exceptions.h"
#include "formats/graphics/Clipboard.h"

#include <QGuiApplication>
#include <QMimeData>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const types[] = {
        "image/png",  "image/bmp",   "image/jpeg",   "image/gif", "image/x-portable-pixmap",
        "text/plain", "image/x-emf", "image/svg+xml"};
    if (size < 1)
        return 0;
    QMimeData mime;
    const int first = data[0] & 7;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    mime.setData(QLatin1String(types[first]), bytes);
    if (data[0] & 8)
        mime.setData(QLatin1String(types[(first + 1) & 7]), bytes);
    try {
        snap::ClipboardHasPicture(&mime);
        snap::GraphicFromMime(&mime);
    } catch (const snap::EClipboardException&) {
    }
    return 0;
}

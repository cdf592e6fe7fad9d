// Loads arbitrary bytes as a metafile (EMF or placeable WMF, by the first byte) and plays every
// one that parses onto a small image, then converts it to the other format and parses that.
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "toolkit/core/Exceptions.h"
#include "formats/graphics/Metafile.h"

namespace {

QGuiApplication* App()
{
    static int argc = 1;
    static char name[] = "player_fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    App();
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    snap::TMetafile mf;
    try {
        mf.LoadFromBytes(bytes);
    } catch (const snap::EInvalidGraphic&) {
        return 0;
    }
    QImage img(48, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        mf.Draw(p, QRect(2, 3, 44, 34));
    }
    const QByteArray other =
        mf.Format() == snap::TMetafile::TFormat::Emf ? mf.SaveToBytes("x.wmf") : mf.EmfBytes();
    snap::TMetafile back;
    back.LoadFromBytes(other); // our own output must parse: a throw here is a finding
    return 0;
}

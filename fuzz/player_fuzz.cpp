// Loads arbitrary bytes as a metafile (EMF or placeable WMF, by its signature) and treats it as
// the program does: drawn at its natural size into a window's worth of pixels, converted to the
// other format (refused only as too large to convert) and the result parsed again.
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/graphics/Metafile.h"
#include "formats/metafile/MetafileData.h"
#include "toolkit/core/Exceptions.h"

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
    // The picture window paints the natural size through its visible part.
    QImage window(320, 240, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    {
        QPainter p(&window);
        mf.Draw(p, QRect(QPoint(-3, -2), QSize(mf.Width(), mf.Height())));
    }
    QByteArray other;
    try {
        other =
            mf.Format() == snap::TMetafile::TFormat::Emf ? mf.SaveToBytes("x.wmf") : mf.EmfBytes();
    } catch (const snap::metafile::ETooLargeToConvert&) {
        return 0;
    }
    if (other.size() > snap::metafile::KMaxConvertedBytes)
        std::abort();
    snap::TMetafile back;
    back.LoadFromBytes(other); // our own output must parse: a throw here is a finding
    return 0;
}

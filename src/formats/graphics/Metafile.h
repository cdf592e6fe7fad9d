#pragma once

// TMetafile: an enhanced metafile (EMF) or a placeable Windows metafile (WMF), kept as the bytes
// it was read from and drawn by our own player.

#include <QImage>
#include <QSize>
#include <QStringList>
#include <memory>

#include "formats/graphics/Graphics.h"

namespace snap {

namespace metafile {
struct TEmfDocument;
struct TWmfDocument;
} // namespace metafile

class TMetafile : public TGraphic {
public:
    enum class TFormat { None, Emf, Wmf };

    TMetafile();
    ~TMetafile() override;
    TMetafile(const TMetafile& other);
    TMetafile& operator=(const TMetafile&) = delete;

    // Pixels per inch of the display the natural size is reported for. New metafiles take the
    // process-wide value, which the program sets from the screen (96 until then).
    static void SetScreenPixelsPerInch(int ppi);
    static int ScreenPixelsPerInch();
    void SetPixelsPerInch(int ppi);
    int PixelsPerInch() const { return ppi_; }

    std::unique_ptr<TGraphic> Clone() const override;
    int Width() const override;
    int Height() const override;
    // EMF or placeable WMF bytes; anything else raises EInvalidGraphic("Metafile is not valid").
    void LoadFromBytes(const QByteArray& bytes) override;
    // A name ending in ".wmf" (any case) gets a placeable WMF; any other the form it was read
    // in. The bytes read are given back unchanged where the form is the same.
    QByteArray SaveToBytes(const QString& targetName) const override;
    void Draw(QPainter& painter, const QRect& target) const override;
    // EMF data under the EMF types, plus a rendered image for programs that read no metafiles.
    void CopyToClipboard(QMimeData& data) const override;

    TFormat Format() const { return format_; }
    const QByteArray& Bytes() const { return bytes_; }
    // The picture as EMF bytes (the bytes read, or a WMF converted).
    QByteArray EmfBytes() const;
    // Renders at the given size on a transparent background.
    QImage Render(const QSize& size) const;

    // Clipboard: the MIME types taken, EMF ones first; a metafile from clipboard data of one of
    // them, always held as EMF. Raises EInvalidGraphic for data that is not a metafile.
    static QStringList ClipboardMimeTypes();
    static bool IsClipboardMimeType(const QString& mime);
    static std::unique_ptr<TMetafile> FromClipboardData(const QByteArray& data);

private:
    void DrawDirect(QPainter& painter, const QRectF& target) const;
    QSize NaturalSize() const;

    TFormat format_ = TFormat::None;
    QByteArray bytes_;
    std::shared_ptr<const metafile::TEmfDocument> emf_;
    std::shared_ptr<const metafile::TWmfDocument> wmf_;
    int ppi_;
    mutable QImage cache_;
};

} // namespace snap

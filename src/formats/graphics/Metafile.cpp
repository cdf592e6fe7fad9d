/*
 * Keeps a metafile as its original bytes together with the document parsed from them, and draws by
 * playing that document onto a QPainter. LoadFromBytes sets the format, the bytes and one of the
 * two documents together; saving, sizing, drawing and the clipboard all work from that state. Draw
 * goes through Render and a single cached image where it can, otherwise straight through
 * DrawDirect. Conversion between EMF and WMF happens on demand when saving or copying, and at once
 * for WMF data taken from the clipboard.
 */
#include "formats/graphics/Metafile.h"

#include <QMimeData>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <atomic>

#include "formats/metafile/MetafileData.h"
#include "formats/metafile/MetafilePlayer.h"
#include "formats/metafile/MetafileWriters.h"
#include "formats/metafile/PainterDevice.h"
#include "toolkit/core/Exceptions.h"

namespace snap {

namespace {

// Atomic, so a metafile can be constructed on one thread while another sets the value.
std::atomic<int> screenPpi{96};

// A hostile header could ask for any size; the window and every surface follow this one.
constexpr qint64 KMaxSide = 32767;
// Larger drawings are replayed into the painter's clip instead of cached.
constexpr qint64 KMaxCachePixels = qint64(4096) * 4096;
// The image offered beside the EMF data on the clipboard.
constexpr int KMaxClipboardSide = 4096;

// |a| * b / c rounded to nearest, by adding half the divisor first. The absolute value gives a
// reversed frame a positive size, and the result is capped at KMaxSide. A frame 21000 wide at 96
// ppi gives (2016000 + 1270) / 2540 = 794.
int MulDiv(qint64 a, qint64 b, qint64 c)
{
    // A file may carry zero units per inch; the size is then 0 instead of a division by zero.
    if (c <= 0)
        return 0;
    const qint64 v = (std::abs(a) * b + c / 2) / c;
    return static_cast<int>(std::clamp<qint64>(v, 0, KMaxSide));
}

bool EndsWithWmf(const QString& name)
{
    return name.endsWith(QStringLiteral(".wmf"), Qt::CaseInsensitive);
}

// Tests for a first record of type 1, little-endian, and the signature at offset 40. The 44-byte
// minimum keeps both tests in range. This only picks the parser: whatever fails here goes to the
// WMF parser.
bool LooksEmf(const QByteArray& b)
{
    return b.size() >= 44 && static_cast<unsigned char>(b[0]) == 1 && b[1] == 0 && b[2] == 0 &&
           b[3] == 0 && b.mid(40, 4) == QByteArray(" EMF", 4);
}

} // namespace

TMetafile::TMetafile() : ppi_(screenPpi.load()) {}
TMetafile::~TMetafile() = default;
// The parsed documents are const, so copies share them instead of parsing again. The cache is left
// out; a copy renders its own when first drawn.
TMetafile::TMetafile(const TMetafile& other)
    : TGraphic(), format_(other.format_), bytes_(other.bytes_), emf_(other.emf_), wmf_(other.wmf_),
      ppi_(other.ppi_)
{}

// Reaches only metafiles constructed afterwards; existing ones keep the value they took in their
// constructor.
void TMetafile::SetScreenPixelsPerInch(int ppi)
{
    screenPpi = std::clamp(ppi, 1, 4800);
}

int TMetafile::ScreenPixelsPerInch()
{
    return screenPpi.load();
}

void TMetafile::SetPixelsPerInch(int ppi)
{
    ppi_ = std::clamp(ppi, 1, 4800);
    cache_ = QImage();
}

std::unique_ptr<TGraphic> TMetafile::Clone() const
{
    return std::make_unique<TMetafile>(*this);
}

// Size in pixels at ppi_, or an empty size when nothing is loaded. An EMF frame is in hundredths
// of a millimetre, hence 2540 to the inch; a WMF header states its own units per inch.
QSize TMetafile::NaturalSize() const
{
    if (emf_) {
        // Subtracted in 64 bits rather than taken from QRect::width(), which adds one and could
        // overflow int with extreme coordinates.
        const QRect& f = emf_->header.frame;
        return QSize(MulDiv(static_cast<qint64>(f.right()) - f.left(), ppi_, 2540),
                     MulDiv(static_cast<qint64>(f.bottom()) - f.top(), ppi_, 2540));
    }
    if (wmf_) {
        const QRect& b = wmf_->header.bbox;
        return QSize(MulDiv(b.width(), ppi_, wmf_->header.inch),
                     MulDiv(b.height(), ppi_, wmf_->header.inch));
    }
    return {};
}

int TMetafile::Width() const
{
    return NaturalSize().width();
}

int TMetafile::Height() const
{
    return NaturalSize().height();
}

void TMetafile::LoadFromBytes(const QByteArray& bytes)
{
    // Parsed into locals first: if a parser throws, the members still hold the previous picture.
    std::shared_ptr<const metafile::TEmfDocument> emf;
    std::shared_ptr<const metafile::TWmfDocument> wmf;
    if (LooksEmf(bytes))
        emf = std::make_shared<const metafile::TEmfDocument>(metafile::ParseEmf(bytes));
    else
        wmf = std::make_shared<const metafile::TWmfDocument>(metafile::ParseWmf(bytes));
    // Must come before the move below, which empties emf.
    format_ = emf ? TFormat::Emf : TFormat::Wmf;
    bytes_ = bytes;
    emf_ = std::move(emf);
    wmf_ = std::move(wmf);
    cache_ = QImage();
}

// Converts only from EMF to WMF. A WMF is returned as read whatever the name, and an unloaded
// metafile gives empty bytes.
QByteArray TMetafile::SaveToBytes(const QString& targetName) const
{
    if (EndsWithWmf(targetName) && format_ == TFormat::Emf)
        return metafile::EmfToWmf(*emf_);
    return bytes_;
}

QByteArray TMetafile::EmfBytes() const
{
    if (format_ == TFormat::Wmf)
        return metafile::WmfToEmf(*wmf_);
    return bytes_;
}

void TMetafile::DrawDirect(QPainter& painter, const QRectF& target) const
{
    metafile::TPainterDevice device(painter);
    if (emf_)
        metafile::PlayEmf(*emf_, device, target);
    else if (wmf_)
        metafile::PlayWmf(*wmf_, device, target);
}

QImage TMetafile::Render(const QSize& size) const
{
    // The limit is four times the cache's, 67108864 pixels or 256 MB at four bytes each. Callers
    // get a null image beyond it.
    if (size.isEmpty() || static_cast<qint64>(size.width()) * size.height() > KMaxCachePixels * 4)
        return {};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    DrawDirect(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

void TMetafile::Draw(QPainter& painter, const QRect& target) const
{
    if (format_ == TFormat::None || target.isEmpty())
        return;
    const QPaintDevice* dev = painter.device();
    // Other devices, such as printers, get the records replayed, so the output keeps their
    // resolution.
    const bool raster =
        dev && (dev->devType() == QInternal::Image || dev->devType() == QInternal::Pixmap ||
                dev->devType() == QInternal::Widget);
    // A painter already on device pixels (an image window at a scaled screen) draws one to one.
    const bool onDevice = painter.deviceTransform().type() <= QTransform::TxTranslate;
    // Pixels per unit of target. At a ratio of 2, a 300x200 target is rendered at 600x400, and the
    // ratio set on the cached image makes it cover 300x200 again.
    const qreal dpr = onDevice ? 1.0 : dev ? dev->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(target.size()) * dpr).toSize();
    // Scrolling repaints the same picture again and again: keep it rendered at this size.
    if (raster && (onDevice || painter.worldTransform().type() <= QTransform::TxTranslate) &&
        static_cast<qint64>(pixels.width()) * pixels.height() <= KMaxCachePixels) {
        // One rendering is held at a time; a different pixel size replaces it.
        if (cache_.size() != pixels) {
            cache_ = Render(pixels);
            cache_.setDevicePixelRatio(dpr);
        }
        painter.drawImage(target.topLeft(), cache_);
        return;
    }
    DrawDirect(painter, QRectF(target));
}

void TMetafile::CopyToClipboard(QMimeData& data) const
{
    if (format_ == TFormat::None)
        return;
    const QByteArray emf = EmfBytes();
    for (const QString& mime : {QStringLiteral("image/x-emf"), QStringLiteral("image/emf"),
                                QStringLiteral("application/x-emf")})
        data.setData(mime, emf);
    // Scaled to fit with its proportions kept: 8192x2048 becomes 4096x1024.
    QSize size = NaturalSize();
    if (size.width() > KMaxClipboardSide || size.height() > KMaxClipboardSide)
        size.scale(KMaxClipboardSide, KMaxClipboardSide, Qt::KeepAspectRatio);
    // Also reached when scaling rounds a very thin picture's short side to 0. The EMF data is
    // already set by then and is still offered.
    if (size.isEmpty())
        return;
    QImage img(size, QImage::Format_RGB32);
    // RGB32 has no transparency, so the background has to be filled.
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is handed over.
        QPainter p(&img);
        DrawDirect(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    data.setImageData(img);
}

// Entries must stay in lower case, because IsClipboardMimeType lowers the name before looking it
// up.
QStringList TMetafile::ClipboardMimeTypes()
{
    return {QStringLiteral("image/x-emf"),
            QStringLiteral("image/emf"),
            QStringLiteral("application/x-emf"),
            QStringLiteral("image/x-wmf"),
            QStringLiteral("image/wmf"),
            QStringLiteral("application/x-wmf"),
            QStringLiteral("application/x-msmetafile")};
}

bool TMetafile::IsClipboardMimeType(const QString& mime)
{
    return ClipboardMimeTypes().contains(mime.trimmed().toLower());
}

// WMF data is loaded, converted, then loaded again as EMF, so the format, bytes and document
// agree. The conversion finishes before the second load replaces the document it reads.
std::unique_ptr<TMetafile> TMetafile::FromClipboardData(const QByteArray& data)
{
    auto mf = std::make_unique<TMetafile>();
    mf->LoadFromBytes(data);
    if (mf->format_ == TFormat::Wmf)
        mf->LoadFromBytes(metafile::WmfToEmf(*mf->wmf_));
    return mf;
}

} // namespace snap

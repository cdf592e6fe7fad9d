/*
 * Serves screen reads in a Wayland session by cutting them out of whole stills fetched through the
 * desktop portal. Grab takes a fresh still for each non-empty rectangle, lets PrimaryPart work out
 * where the primary monitor lies in it, and has Cut copy the wanted pixels. Callers' rectangles
 * count from the primary monitor's top-left corner, while the still spans all screens; Cut is
 * where the two coordinate systems meet.
 */
#include "platform/wayland/PortalScreenReader.h"

#include "toolkit/core/Exceptions.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstring>

namespace snap {

namespace {

// As the X11 reader: beyond these a bitmap cannot be made.
constexpr std::int64_t MaxSide = 32767;
constexpr std::int64_t MaxBytes = std::int64_t(1) << 30;

} // namespace

TPortalScreenReader::TPortalScreenReader(std::shared_ptr<TPortalScreenshot> portal)
    : portal_(std::move(portal))
{}

QSize TPortalScreenReader::ScreenSize()
{
    // Qt gives the size in logical pixels: 1280 wide at a ratio of 1.5 becomes 1920 device pixels.
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? (QSizeF(s->size()) * s->devicePixelRatio()).toSize() : QSize();
}

QRect TPortalScreenReader::PrimaryPart(const QSize& still, const QList<QRect>& screens, int primary)
{
    if (screens.isEmpty() || primary < 0 || primary >= screens.size())
        return QRect(QPoint(0, 0), still);
    QRect box;
    for (const QRect& s : screens)
        box = box.united(s);
    if (box.width() <= 0 || box.height() <= 0)
        return QRect(QPoint(0, 0), still);
    // Scale from the logical box to the still: two screens of 1920 side by side in a still 7680
    // wide give 2, so a primary at x 1920 starts at 3840.
    const double sx = double(still.width()) / box.width();
    const double sy = double(still.height()) / box.height();
    // The box may start at negative coordinates when a screen lies left of or above the others;
    // its corner becomes the origin here.
    const QRect p = screens.at(primary).translated(-box.topLeft());
    return QRect(QPoint(qRound(p.x() * sx), qRound(p.y() * sy)),
                 QSize(qRound(p.width() * sx), qRound(p.height() * sy)))
        .intersected(QRect(QPoint(0, 0), still));
}

QImage TPortalScreenReader::Cut(const QImage& still, const QRect& part, const QRect& r)
{
    const std::int64_t width = std::int64_t(r.right()) - r.left() + 1;
    const std::int64_t height = std::int64_t(r.bottom()) - r.top() + 1;
    if (width <= 0 || height <= 0)
        return QImage();
    // The sides are checked first, which also keeps the product small. 16384 x 16384 is exactly
    // the byte limit and still passes.
    if (width > MaxSide || height > MaxSide || width * height * 4 > MaxBytes)
        throw Exception(QStringLiteral("Not enough memory for a bitmap of %1 x %2 pixels")
                            .arg(width)
                            .arg(height));
    // The whole of a one-monitor still is handed on as it is, without a copy.
    if (part == QRect(QPoint(0, 0), still.size()) && r == QRect(QPoint(0, 0), part.size()) &&
        still.format() == QImage::Format_RGB32)
        return still;
    QImage out(int(width), int(height), QImage::Format_RGB32);
    if (out.isNull())
        throw Exception(QStringLiteral("Not enough memory for a bitmap of %1 x %2 pixels")
                            .arg(width)
                            .arg(height));
    out.fill(Qt::black);
    // In still's pixels; corners far off the screen cannot overlap it.
    const std::int64_t left = std::int64_t(part.left()) + r.left();
    const std::int64_t top = std::int64_t(part.top()) + r.top();
    // Clip to the part. With the part at x 3840 and r starting at -10, 100 wide, left is 3830 and
    // x0 3840, so 90 pixels land from column 10 on.
    const std::int64_t x0 = std::max<std::int64_t>(left, part.left());
    const std::int64_t y0 = std::max<std::int64_t>(top, part.top());
    const std::int64_t x1 =
        std::min<std::int64_t>(left + width, std::int64_t(part.left()) + part.width());
    const std::int64_t y1 =
        std::min<std::int64_t>(top + height, std::int64_t(part.top()) + part.height());
    if (x0 >= x1 || y0 >= y1)
        return out;
    // The row copy below counts on four bytes a pixel in both images.
    const QImage src = still.format() == QImage::Format_RGB32
                           ? still
                           : still.convertToFormat(QImage::Format_RGB32);
    const std::size_t bytes = std::size_t(x1 - x0) * 4;
    for (std::int64_t y = y0; y < y1; ++y)
        std::memcpy(out.scanLine(int(y - top)) + (x0 - left) * 4,
                    src.constScanLine(int(y)) + x0 * 4, bytes);
    return out;
}

QImage TPortalScreenReader::Grab(const QRect& r)
{
    if (r.isEmpty())
        return QImage();
    const QImage still = portal_->Take();
    QList<QRect> screens;
    int primary = 0;
    const QScreen* first = QGuiApplication::primaryScreen();
    // The primary's index is taken while the list grows, so it fits the list passed on.
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s == first)
            primary = int(screens.size());
        screens.append(s->geometry());
    }
    return Cut(still, PrimaryPart(still.size(), screens, primary), r);
}

} // namespace snap

/*
 * Computes where the magnifier goes, what it says and how it looks, and shows the result in a
 * small window. The free functions work in device pixels and keep no state: UninvertFocusRects
 * cleans the patch of screen, LoupeLines makes the readout, RenderLoupe draws both into one
 * picture and PlaceLoupe finds its rectangle. TLoupe::Show then takes the finished picture and
 * turns the rectangle into logical coordinates for Qt. LoupeSize and RenderLoupe share the same
 * font, padding and line height, so a change to the drawing must be made in both.
 */
#include "capture/Loupe.h"

#include <QAccessible>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace snap {

namespace {

// 15 cells of 8 pixels make 120, without the one-pixel frame around them.
constexpr int kGrid = kLoupeCells * kLoupeZoom;
constexpr int kLines = 3;

QFont LoupeFont(qreal dpr)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The picture is drawn in device pixels, so the font is scaled here: 17 pixels at scale 1.5.
    // Qt needs a pixel size above 0, hence the minimum.
    font.setPixelSize(std::max(1, int(std::lround(11 * dpr))));
    return font;
}

int LineHeight(qreal dpr)
{
    return QFontMetrics(LoupeFont(dpr)).height() + int(std::lround(2 * dpr));
}

int Even(int v)
{
    // An odd 131 becomes 132, and 132 stays. An even size halves into whole logical pixels at
    // scale 2.
    return v + (v & 1);
}

} // namespace

QRect PlaceLoupe(const QPoint& pointer, const QSize& size, const QRect& monitor, int gap, int step)
{
    step = std::max(step, 1);
    auto axis = [&](int p, int length, int lo, int hi) {
        // hi exclusive. Below/right first; the other side where that leaves the monitor.
        int at = p + gap;
        // With the pointer at 1900, gap 16, length 150 and hi 1920, 1916 + 150 passes the edge, so
        // the loupe starts at 1734 and ends 16 pixels short of the pointer.
        if (at + length > hi)
            at = p - gap - length;
        if (at < lo)
            at = lo;
        // A pointer beyond the monitor can leave even the flipped place past hi. Where the loupe
        // is longer than the monitor, lo wins over hi - length.
        if (at + length > hi)
            at = std::max(lo, hi - length);
        // On the step grid, staying inside where it fits.
        at = at - ((at % step) + step) % step;
        // Rounding goes down, for negative positions too (-5 becomes -6 at step 2), so it can
        // cross lo: 1921 becomes 1920, and one step up gives 1922.
        if (at < lo)
            at += step;
        return at;
    };
    return QRect(axis(pointer.x(), size.width(), monitor.left(), monitor.left() + monitor.width()),
                 axis(pointer.y(), size.height(), monitor.top(), monitor.top() + monitor.height()),
                 size.width(), size.height());
}

QRect LoupeMonitor(const TCaptureSpace& space, const QPoint& pointer, const QRect& bounds)
{
    const QList<QRect>& monitors = space.Monitors();
    if (monitors.isEmpty())
        return bounds;
    const QRect* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect& m : monitors) {
        if (m.contains(pointer))
            return m;
        // Zero while the pointer is within the monitor's columns, otherwise the distance to its
        // nearest column: 6 for x 1925 and a last column of 1919. Squared distances suffice for
        // comparing, and the first monitor wins a tie.
        const qint64 dx = std::max({m.left() - pointer.x(), pointer.x() - m.right(), 0});
        const qint64 dy = std::max({m.top() - pointer.y(), pointer.y() - m.bottom(), 0});
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = &m;
        }
    }
    return nearest ? *nearest : bounds;
}

QString LoupePositionText(const QPoint& p)
{
    return QStringLiteral("x %1  y %2").arg(p.x()).arg(p.y());
}

QString LoupeSizeText(const TRect& band)
{
    // Widened to 64 bits before subtracting, so extreme corners cannot overflow.
    return QStringLiteral("%1 x %2")
        .arg(qint64(band.Right) - band.Left)
        .arg(qint64(band.Bottom) - band.Top);
}

QString LoupeColourText(QRgb colour)
{
    // The mask removes alpha, and the padding keeps six digits: 0xff000080 reads "#000080  0 0
    // 128".
    return QStringLiteral("#%1  %2 %3 %4")
        .arg(colour & 0xffffffu, 6, 16, QLatin1Char('0'))
        .toUpper()
        .arg(qRed(colour))
        .arg(qGreen(colour))
        .arg(qBlue(colour));
}

QStringList LoupeLines(const QPoint& p, const std::optional<TRect>& band, QRgb colour)
{
    QStringList lines{LoupePositionText(p)};
    if (band)
        lines << LoupeSizeText(*band);
    lines << LoupeColourText(colour);
    return lines;
}

void UninvertFocusRects(QImage& patch, const QPoint& origin, const std::vector<TRect>& shown)
{
    // The loop below flips whole 32-bit words, so other formats are converted first. Flipping the
    // same bits twice restores them, which is why shown must list exactly the bands still drawn in
    // the copy.
    if (patch.format() != QImage::Format_ARGB32 && patch.format() != QImage::Format_RGB32)
        patch.convertTo(QImage::Format_ARGB32);
    const QRect area(origin, patch.size());
    for (const TRect& r : shown) {
        for (const QRect& edge : FocusRectEdges(r, area)) {
            // Edges are in the copy's coordinates, and so is the checkerboard: at left 11 and row
            // 4 the sum is odd, so the first pixel is 12. Only the memory access subtracts origin.
            for (int y = edge.top(); y <= edge.bottom(); ++y) {
                auto* line = reinterpret_cast<quint32*>(patch.scanLine(y - origin.y()));
                // The copy's checkerboard: pixels whose coordinates add up to an even number.
                for (int x = edge.left() + ((edge.left() + y) & 1); x <= edge.right(); x += 2)
                    line[x - origin.x()] ^= 0x00ffffffu;
            }
        }
    }
}

QSize LoupeSize(qreal dpr)
{
    const QFontMetrics metrics(LoupeFont(dpr));
    // Measured from wide sample texts and not the current ones, so the loupe keeps its size while
    // the numbers change or a band's line comes and goes.
    const int text = std::max({metrics.horizontalAdvance(QStringLiteral("x -00000  y -00000")),
                               metrics.horizontalAdvance(QStringLiteral("-00000 x -00000")),
                               metrics.horizontalAdvance(QStringLiteral("#DDDDDD  255 255 255"))});
    const int pad = int(std::lround(4 * dpr));
    const int width = Even(std::max(kGrid + 2, text + 2 * pad));
    const int height = Even(kGrid + 2 + pad + kLines * LineHeight(dpr));
    return QSize(width, height);
}

QPoint LoupeCentreCell()
{
    // 1 for the frame, 7 cells of 8 pixels and half a cell: 61.
    const int middle = 1 + (kLoupeCells / 2) * kLoupeZoom + kLoupeZoom / 2;
    return QPoint(middle, middle);
}

QImage RenderLoupe(const QImage& patch, const QStringList& lines, qreal dpr)
{
    const QSize size = LoupeSize(dpr);
    QImage out(size, QImage::Format_RGB32);
    out.fill(0xff202020u);
    for (int cy = 0; cy < kLoupeCells; ++cy) {
        for (int cx = 0; cx < kLoupeCells; ++cx) {
            // Stays grey where the patch is too small or its pixel is transparent.
            QRgb c = kLoupeOutside;
            if (cx < patch.width() && cy < patch.height()) {
                const QRgb p = patch.pixel(cx, cy);
                if (qAlpha(p) != 0)
                    c = p | 0xff000000u;
            }
            for (int y = 0; y < kLoupeZoom; ++y) {
                auto* line = reinterpret_cast<quint32*>(out.scanLine(1 + cy * kLoupeZoom + y));
                std::fill_n(line + 1 + cx * kLoupeZoom, kLoupeZoom, c);
            }
        }
    }
    QPainter painter(&out);
    // The grid: one darkened device pixel along each cell's left and top edges.
    painter.setPen(QColor(0, 0, 0, 70));
    for (int i = 1; i < kLoupeCells; ++i) {
        const int at = 1 + i * kLoupeZoom;
        painter.drawLine(at, 1, at, kGrid);
        painter.drawLine(1, at, kGrid, at);
    }
    // The pointer's cell: black outside and white inside its edge, seen on any colour.
    const int c0 = 1 + (kLoupeCells / 2) * kLoupeZoom;
    painter.setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the given size. Black thus takes
    // pixels 56 to 65, just around the cell, and white 57 to 64, the cell's own rim.
    painter.drawRect(c0 - 1, c0 - 1, kLoupeZoom + 1, kLoupeZoom + 1);
    painter.setPen(Qt::white);
    painter.drawRect(c0, c0, kLoupeZoom - 1, kLoupeZoom - 1);
    // The frame around the cells.
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawRect(0, 0, kGrid + 1, kGrid + 1);

    painter.setFont(LoupeFont(dpr));
    painter.setPen(Qt::white);
    const int pad = int(std::lround(4 * dpr));
    const int lineHeight = LineHeight(dpr);
    const int ascent = QFontMetrics(painter.font()).ascent();
    // Half the padding goes above the text and the rest stays below. drawText wants the baseline,
    // so the ascent is added for each line.
    int y = kGrid + 2 + pad / 2;
    for (const QString& text : lines) {
        painter.drawText(pad, y + ascent, text);
        y += lineHeight;
    }
    painter.end();
    return out;
}

TLoupe::TLoupe(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus),
      owner_(owner)
{
    setObjectName(QStringLiteral("Loupe"));
    setAccessibleName(QStringLiteral("Magnifier"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The owner must not be null. It is also the Qt parent, so it deletes the loupe.
    owner_->installEventFilter(this);
}

void TLoupe::Show(const QImage& picture, const QRect& place, const QPoint& origin, qreal dpr,
                  const QString& description)
{
    picture_ = picture;
    picture_.setDevicePixelRatio(dpr);
    // From screen device pixels to the owner's logical ones: place 400, origin 100 and scale 2
    // give 150.
    const QPointF local = QPointF(place.topLeft() - origin) / dpr;
    const QPoint global = owner_->mapToGlobal(local).toPoint();
    const QSize logical(int(std::ceil(place.width() / dpr)), int(std::ceil(place.height() / dpr)));
    // Compares with the previous place, so place_ may only be updated afterwards.
    if (place != place_ || !isVisible())
        setGeometry(QRect(global, logical));
    place_ = place;
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    if (!isVisible()) {
        show();
        raise();
    }
    // Only the loupe's own window: the overlay beneath repaints its uncovered strip itself.
    update();
}

bool TLoupe::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the owner still gets its hide event.
    if (watched == owner_ && event->type() == QEvent::Hide)
        hide();
    return QWidget::eventFilter(watched, event);
}

void TLoupe::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Copies the pixels without blending, as the window has no background painted beneath them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), picture_);
}

} // namespace snap

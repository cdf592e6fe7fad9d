#include "toolkit/rulers/RulerU.h"

#include "formats/graphics/DevicePixels.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace snap {

namespace {

struct TScale {
    double pixelsPerNumber; // pixels from one numbered graduation to the next
    int divisions;
    std::int64_t valuePerNumber;
    std::vector<int> steps; // division steps of the finer levels, finest first
};

TScale ScaleOf(TRulerUnits units, int pixelsPerInch)
{
    switch (units) {
    case TRulerUnits::ruPixels:
        return {50.0, 10, 50, {1, 5}};
    case TRulerUnits::ruInches:
        return {double(pixelsPerInch), 16, 1, {1, 2, 4, 8}};
    case TRulerUnits::ruDecInches:
        return {double(pixelsPerInch), 10, 1, {1, 5}};
    case TRulerUnits::ruCentims:
        break;
    }
    return {pixelsPerInch / 2.54, 10, 1, {1, 5}};
}

int LevelOf(int division, int divisions)
{
    if (division == 0)
        return 0;
    if (divisions == 16) {
        if (division % 8 == 0)
            return 1;
        if (division % 4 == 0)
            return 2;
        return division % 2 == 0 ? 3 : 4;
    }
    return division * 2 == divisions ? 1 : 4;
}

// 1, 2, 5, 10, 20, 50, ...: the first that is a multiple of base and satisfies fits.
template <typename Fits> std::int64_t Stride(std::int64_t base, Fits fits)
{
    for (std::int64_t decade = 1; decade < (std::int64_t(1) << 52); decade *= 10) {
        for (std::int64_t m : {1, 2, 5}) {
            const std::int64_t c = decade * m;
            if (c % base == 0 && fits(c))
                return c;
        }
    }
    return 0;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Ticks stay one device pixel wide below a scale of 2, so their look does not jump about at
// fractional scales.
int TickWidth(double scale)
{
    return std::max(1, int(std::floor(scale)));
}

// Anything closer than this runs into a grey smear.
int MinTickSpacing(double scale)
{
    return 3 * TickWidth(scale);
}

double DeviceScale(QPainter& painter)
{
    // The engine's device is the real target also while the widget is rendered elsewhere.
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device =
        engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    const double scale = device ? device->devicePixelRatio() : 1.0;
    return scale > 0 ? scale : 1.0;
}

constexpr int kLabelOffset = 2; // from the graduation to its number
constexpr int kLabelGap = 4;
constexpr int kLabelTop = 1; // from the outer edge to the top of the numbers

} // namespace

std::vector<TRulerTick> RulerTicks(TRulerUnits units, int pixelsPerInch, int start, int from,
                                   int to, const TRulerLayout& layout)
{
    std::vector<TRulerTick> ticks;
    const double scale = layout.scale;
    if (pixelsPerInch <= 0 || from >= to || !(scale > 0) || !std::isfinite(scale))
        return ticks;
    const TScale sc = ScaleOf(units, pixelsPerInch);
    const double perDivision = sc.pixelsPerNumber / sc.divisions * scale;
    const int minSpacing = layout.tickWidth > 0 ? 3 * layout.tickWidth : MinTickSpacing(scale);

    std::int64_t step = 0;
    for (int s : sc.steps) {
        if (s * perDivision >= minSpacing) {
            step = s;
            break;
        }
    }
    const double perNumber = sc.pixelsPerNumber * scale;
    const std::int64_t tickStride =
        step ? 1 : Stride(1, [&](std::int64_t c) { return c * perNumber >= minSpacing; });
    if (!step)
        step = tickStride * sc.divisions;
    const std::int64_t need = std::int64_t(layout.labelSpan) + layout.labelGap;
    const std::int64_t labelStride =
        Stride(tickStride, [&](std::int64_t c) { return c * perNumber - 1 >= double(need); });
    if (step == 0)
        return ticks;

    // Divisions k lie at k * perDivision - start * scale; take a division's margin either side.
    const double origin = double(start) * scale - layout.shift;
    std::int64_t first = std::int64_t(std::floor((from + origin) / perDivision)) - 1;
    const std::int64_t last = std::int64_t(std::ceil((to + origin) / perDivision)) + 1;
    first = FloorDiv(first, step) * step;
    ticks.reserve(std::size_t(std::min<std::int64_t>((last - first) / step + 1, 4096)));
    for (std::int64_t k = first; k <= last; k += step) {
        const double exact = std::round(k * perDivision - origin);
        if (exact < from || exact >= to)
            continue;
        const std::int64_t number = FloorDiv(k, sc.divisions);
        const int division = int(k - number * sc.divisions);
        TRulerTick tick;
        tick.pos = int(exact);
        tick.level = LevelOf(division, sc.divisions);
        if (tick.level == 0 && labelStride > 0 && number >= 0 && number % labelStride == 0 &&
            tick.pos >= 0 && std::int64_t(tick.pos) + layout.labelSpan <= layout.length)
            tick.label = QString::number(number * sc.valuePerNumber);
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

TCustomRuler::TCustomRuler(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation)
{
    setAutoFillBackground(true);
}

void TCustomRuler::SetUnits(TRulerUnits units)
{
    if (units_ == units)
        return;
    units_ = units;
    update();
}

void TCustomRuler::SetStart(int start)
{
    if (start_ == start)
        return;
    start_ = start;
    update();
}

void TCustomRuler::SetDevicePixels(bool on)
{
    if (devicePixels_ == on)
        return;
    devicePixels_ = on;
    update();
}

void TCustomRuler::SetZoom(double zoom)
{
    if (!(zoom > 0) || !std::isfinite(zoom))
        zoom = 1.0;
    if (zoom_ == zoom)
        return;
    zoom_ = zoom;
    update();
}

QColor TCustomRuler::MarkColor() const
{
    return QColor(224, 0, 0);
}

QRect TCustomRuler::MarkArea(int pixel) const
{
    // Generous by two logical pixels either side: the strip's origin may lie between device
    // pixels.
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const double unit = devicePixels_ ? zoom_ / scale : 1.0;
    const int at = int(std::floor(pixel * unit - start_));
    const int span = int(std::ceil(unit)) + 4;
    return orientation_ == Qt::Horizontal ? QRect(at - 2, 0, span, height())
                                          : QRect(0, at - 2, width(), span);
}

void TCustomRuler::SetMark(std::optional<int> pixel)
{
    if (mark_ == pixel)
        return;
    if (mark_)
        update(MarkArea(*mark_));
    mark_ = pixel;
    if (mark_)
        update(MarkArea(*mark_));
}

void TCustomRuler::SetPixelsPerInch(int pixelsPerInch)
{
    pixelsPerInch = std::max(1, pixelsPerInch);
    if (pixelsPerInch_ == pixelsPerInch)
        return;
    pixelsPerInch_ = pixelsPerInch;
    update();
}

void TCustomRuler::SetHint(const QString& hint)
{
    hint_ = hint;
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    setToolTip(bar < 0 ? hint : hint.left(bar));
    setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

int TCustomRuler::Length() const
{
    return orientation_ == Qt::Horizontal ? width() : height();
}

int TCustomRuler::Thickness() const
{
    return orientation_ == Qt::Horizontal ? height() : width();
}

TRulerLayout TCustomRuler::Layout(double scale) const
{
    // Every number gets the room of the widest one on the strip, so the thinning is the same
    // whichever part of the strip is painted.
    const TScale sc = ScaleOf(units_, pixelsPerInch_);
    // Pixels of the scale: device pixels, or the strip's own.
    const double unit = devicePixels_ ? zoom_ : scale;
    const double end = (double(Length()) + start_) * scale / unit;
    const std::int64_t widest =
        end > 0 ? std::int64_t(end / sc.pixelsPerNumber) * sc.valuePerNumber : 0;
    const QFontMetrics fm = fontMetrics();
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
    const int text = int(QString::number(widest).size()) * digit;

    TRulerLayout layout;
    layout.scale = unit;
    layout.labelSpan = int(std::ceil((kLabelOffset + text) * scale));
    layout.labelGap = int(std::ceil(kLabelGap * scale));
    layout.length = int(std::floor(Length() * scale));
    // Graduations counting device pixels stay one pixel wide, so each marks a single one.
    if (devicePixels_)
        layout.tickWidth = 1;
    return layout;
}

std::vector<TRulerTick> TCustomRuler::Ticks(int from, int to, double scale) const
{
    TRulerLayout layout = Layout(scale);
    if (!devicePixels_)
        return RulerTicks(units_, pixelsPerInch_, start_, from, to, layout);
    layout.shift = -int(std::lround(start_ * scale));
    return RulerTicks(units_, pixelsPerInch_, 0, from, to, layout);
}

QSize TCustomRuler::sizeHint() const
{
    const int thickness = fontMetrics().height() + 15;
    return orientation_ == Qt::Horizontal ? QSize(200, thickness) : QSize(thickness, 200);
}

void TCustomRuler::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double scale = DeviceScale(painter);
    const bool horizontal = orientation_ == Qt::Horizontal;
    const QRect exposed = event->rect();
    const TRulerLayout layout = Layout(scale);

    // A number belongs to the graduation before it, which may lie outside the exposed part.
    int from = int(std::floor((horizontal ? exposed.left() : exposed.top()) * scale));
    int to = int(std::ceil(((horizontal ? exposed.right() : exposed.bottom()) + 1) * scale));

    // Graduations and the edge line in device pixels, so each lands on whole pixels.
    painter.save();
    int start = start_;
    TRulerLayout placed = layout;
    if (devicePixels_) {
        // The zero on the very device pixel the picture beside the strip starts on.
        const QPoint zero =
            PaintOnDevicePixels(painter, horizontal ? QPointF(-start_, 0) : QPointF(0, -start_));
        start = 0;
        placed.shift = horizontal ? zero.x() : zero.y();
        // The strip's own origin may have moved by a part of a pixel.
        --from;
        ++to;
    } else {
        painter.scale(1.0 / scale, 1.0 / scale);
    }
    const std::vector<TRulerTick> ticks =
        RulerTicks(units_, pixelsPerInch_, start, from - layout.labelSpan, to, placed);

    const QFontMetrics fm = fontMetrics();
    const int thickness = Thickness();
    // Shorter graduations stay below the numbers (digits have no descenders, so the baseline
    // is their lower edge); the numbered ones run up beside them. A graduation left without
    // its number stays short too, or it would cut through the number before it.
    const int room = std::max(3, thickness - kLabelTop - fm.ascent() - 2);
    const std::array<double, 5> lengths = {double(room), room * 0.8, room * 0.6, room * 0.45,
                                           room * 0.35};
    const double numbered = thickness - 2;
    const QColor ink = palette().color(QPalette::WindowText);

    // Graduations counting device pixels stay one pixel wide, so each marks a single one; the
    // edge line keeps the weight of the screen's scale.
    const int width = layout.tickWidth > 0 ? layout.tickWidth : TickWidth(layout.scale);
    const int edge = TickWidth(scale);
    const int across = int(std::lround(thickness * scale));
    if (horizontal)
        painter.fillRect(QRect(from, across - edge, to - from, edge), ink);
    else
        painter.fillRect(QRect(across - edge, from, edge, to - from), ink);
    for (const TRulerTick& tick : ticks) {
        const double logical = tick.label.isEmpty() ? lengths[tick.level] : numbered;
        const int len = std::max(width + 1, int(std::lround(logical * scale)));
        if (horizontal)
            painter.fillRect(QRect(tick.pos, across - len, width, len), ink);
        else
            painter.fillRect(QRect(across - len, tick.pos, len, width), ink);
    }
    // The mark goes over everything, numbers included, on the graduation of its pixel.
    const QTransform onDevice = painter.worldTransform();
    painter.restore();

    painter.setPen(ink);
    painter.setFont(font());
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TRulerTick& tick : ticks) {
        if (tick.label.isEmpty())
            continue;
        const double at = tick.pos / scale + kLabelOffset;
        if (horizontal) {
            painter.drawText(QPointF(at, kLabelTop + fm.ascent()), tick.label);
        } else {
            // Turned a quarter to the left, its tops towards the outer edge, ending at `at`.
            painter.save();
            painter.translate(kLabelTop + fm.ascent(), at + fm.horizontalAdvance(tick.label));
            painter.rotate(-90);
            painter.drawText(QPointF(0, 0), tick.label);
            painter.restore();
        }
    }
    if (mark_) {
        const int at =
            int(std::lround(*mark_ * placed.scale - double(start) * placed.scale)) + placed.shift;
        painter.setWorldTransform(onDevice);
        if (horizontal)
            painter.fillRect(QRect(at, 0, width, across), MarkColor());
        else
            painter.fillRect(QRect(0, at, across, width), MarkColor());
    }
}

THRuler::THRuler(QWidget* parent) : TCustomRuler(Qt::Horizontal, parent) {}

TVRuler::TVRuler(QWidget* parent) : TCustomRuler(Qt::Vertical, parent) {}

} // namespace snap

#pragma once

// The overlays' magnifier: a few device pixels of the frozen screen around the pointer, blown up
// with a grid, and under them where the pointer is, the band's size and the colour there. It is a
// small window of its own above the overlay, so moving it repaints only its old and new place and
// it is never in the frozen picture a capture reads.

#include "capture/Selection.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace snap {

// Frozen pixels each side (odd: one is the pointer's) and how many device pixels each becomes.
constexpr int kLoupeCells = 15;
constexpr int kLoupeZoom = 8;
// Cells off the frozen picture: a neutral mid grey, not a colour the screen had.
constexpr QRgb kLoupeOutside = 0xff808080u;

// Where the loupe goes: gap device pixels below and right of the pointer, flipped to the other
// side of it on each axis where it would leave the monitor; a monitor smaller than the loupe
// keeps its top-left corner. step: positions on multiples of it (whole logical pixels when the
// user interface is scaled).
QRect PlaceLoupe(const QPoint& pointer, const QSize& size, const QRect& monitor, int gap,
                 int step = 1);

// The monitor the pointer is on among space's monitors (the nearest one when it is on none);
// bounds when space has no monitors.
QRect LoupeMonitor(const TCaptureSpace& space, const QPoint& pointer, const QRect& bounds);

// "x 1234  y 567": the pointer in screen device pixels.
QString LoupePositionText(const QPoint& p);
// "W x H": the size the capture of band will have (negative where the band is inverted).
QString LoupeSizeText(const TRect& band);
// "#1E90FF  30 144 255".
QString LoupeColourText(QRgb colour);

// The readout: position, the band's size while one is being dragged, the colour under the pointer.
QStringList LoupeLines(const QPoint& p, const std::optional<TRect>& band, QRgb colour);

// Undoes in patch (whose top-left is origin, in the copy's coordinates) the checkered inversion
// of the bands in shown, as InvertFocusRect and the window system draw them into the copy.
void UninvertFocusRects(QImage& patch, const QPoint& origin, const std::vector<TRect>& shown);

// The loupe's picture in device pixels: the cells of patch (kLoupeCells square, ARGB32; a
// transparent pixel is off the frozen picture) at kLoupeZoom with a grid and the centre cell
// outlined, and lines of text under them, in a font for scale dpr.
QImage RenderLoupe(const QImage& patch, const QStringList& lines, qreal dpr);
// The size RenderLoupe gives for three lines at dpr.
QSize LoupeSize(qreal dpr);
// Where the centre cell's middle lies in the picture.
QPoint LoupeCentreCell();

// The window. Shown above owner (the overlay) once placed; gone when the overlay hides.
class TLoupe : public QWidget {
    Q_OBJECT
public:
    explicit TLoupe(QWidget* owner);

    // Shows the loupe at device rectangle place (screen device pixels from the primary's
    // top-left; origin is where owner's top-left lies, dpr its scale) with picture.
    void Show(const QImage& picture, const QRect& place, const QPoint& origin, qreal dpr,
              const QString& description);
    // Where it is, in screen device pixels.
    QRect Place() const { return place_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* owner_;
    QImage picture_;
    QRect place_;
};

} // namespace snap

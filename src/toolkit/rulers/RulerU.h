#pragma once

// Rulers: strips with a graduated, numbered scale in pixels, inches, decimal inches or
// centimetres, for the top and left edges of a picture.

#include <QColor>
#include <QString>
#include <QWidget>
#include <climits>
#include <optional>
#include <vector>

namespace snap {

enum class TRulerUnits { ruCentims, ruInches, ruDecInches, ruPixels };

// One graduation of a scale. Levels: 0 a numbered graduation, 1 a half, 2 a quarter, 3 an
// eighth, 4 the finest division (sixteenths, tenths, 5 pixels).
struct TRulerTick {
    int pos = 0; // device pixels from the strip's starting edge
    int level = 0;
    QString label; // the number drawn beside it; empty for none
};

// How the scale fits its strip. Every value except scale is in device pixels.
struct TRulerLayout {
    double scale = 1.0; // device pixels per pixel
    int labelSpan = 0;  // room a number takes after its graduation
    int labelGap = 0;   // clear room wanted between one number and the next graduation's
    int length = INT_MAX;
    int shift = 0;     // added to every position after scaling
    int tickWidth = 0; // width of a graduation; 0: as the scale gives it
};

// The graduations whose positions fall in [from, to). A graduation d pixels from the scale's
// zero lies at (d - start) * scale, rounded once. Divisions closer together than a few device
// pixels are left out, and numbers are thinned to every 2nd, 5th, 10th, ... graduation so that
// no two collide; a number that would start before the strip or run past its end is left out,
// and so are the numbers of graduations before the zero.
std::vector<TRulerTick> RulerTicks(TRulerUnits units, int pixelsPerInch, int start, int from,
                                   int to, const TRulerLayout& layout = {});

// Shared by both rulers; the orientation decides along which edge the scale runs.
class TCustomRuler : public QWidget {
    Q_OBJECT
public:
    TRulerUnits Units() const { return units_; }
    void SetUnits(TRulerUnits units);
    int Start() const { return start_; }
    void SetStart(int start);
    int PixelsPerInch() const { return pixelsPerInch_; }
    // Values below 1 are taken as 1.
    void SetPixelsPerInch(int pixelsPerInch);
    // Measures in device pixels: the scale counts the pixels of a picture shown beside it one
    // picture pixel to a device pixel, its zero on the device pixel where the strip's own pixel
    // -Start falls. Off (the default), it counts the strip's own pixels.
    bool DevicePixels() const { return devicePixels_; }
    void SetDevicePixels(bool on);
    // Measuring in device pixels, how many of them one pixel of the scale takes (a picture
    // shown zoomed); values that are not positive are taken as 1.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    // A thin mark across the strip on the graduation of a pixel of the scale (where the pointer
    // is); none clears it.
    std::optional<int> Mark() const { return mark_; }
    void SetMark(std::optional<int> pixel);
    QColor MarkColor() const;
    // "short|long": the tooltip shows the short part, the status tip the long one; a hint
    // without "|" is both.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);

    // What this ruler draws between from and to (pixels along its length, device pixels
    // when scale is not 1), numbers thinned for its current font. Measuring in device pixels,
    // the zero is taken on the whole device pixel nearest -Start * scale.
    std::vector<TRulerTick> Ticks(int from, int to, double scale = 1.0) const;

    QSize sizeHint() const override;

protected:
    TCustomRuler(Qt::Orientation orientation, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    int Length() const;
    int Thickness() const;
    TRulerLayout Layout(double scale) const;
    // The strip's own pixels the mark of a scale pixel takes, to repaint.
    QRect MarkArea(int pixel) const;

    Qt::Orientation orientation_;
    TRulerUnits units_ = TRulerUnits::ruPixels;
    int start_ = 0;
    int pixelsPerInch_ = 96;
    bool devicePixels_ = false;
    double zoom_ = 1.0;
    std::optional<int> mark_;
    QString hint_;
};

// Scale along the width, graduations hanging from the bottom edge, numbers above them.
class THRuler : public TCustomRuler {
    Q_OBJECT
public:
    explicit THRuler(QWidget* parent = nullptr);
};

// Scale along the height, graduations at the right edge, numbers turned to read upwards.
class TVRuler : public TCustomRuler {
    Q_OBJECT
public:
    explicit TVRuler(QWidget* parent = nullptr);
};

} // namespace snap

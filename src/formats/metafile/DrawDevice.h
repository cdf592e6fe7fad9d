#pragma once

// What the metafile player draws onto. Every coordinate the device gets is already in its own
// output space: the player resolves mapping modes, world transforms and GDI objects.

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QTransform>
#include <vector>

namespace snap::metafile {

// Raster operations the devices may honour; a device that cannot draws them as Copy.
enum class TRop {
    Copy,
    Nop,
    Not,     // inverts the destination
    Xor,     // source XOR destination
    And,     // source AND destination
    Or,      // source OR destination
    NotCopy, // inverted source
};

struct TTextRun {
    // Text space: the font at its pixel size, baseline at y = 0, the run starting at x.
    QTransform transform; // text space -> output
    QFont font;
    QString text;
    QColor color;
    qreal x = 0;
    std::vector<qreal> advances; // per character, text space; empty for the font's own
};

class TDrawDevice {
public:
    virtual ~TDrawDevice() = default;
    // The output-space area whose pixels the device fills, for the work budget; empty for a
    // device that records what it is given instead of drawing it.
    virtual QRectF PixelArea() const { return {}; }
    // nullptr: no clipping.
    virtual void SetClip(const QPainterPath* clip) = 0;
    virtual void SetRop(TRop rop) = 0;
    virtual void FillPath(const QPainterPath& path, const QBrush& brush) = 0;
    virtual void StrokePath(const QPainterPath& path, const QPen& pen) = 0;
    virtual void DrawText(const TTextRun& run) = 0;
    // Draws source (image pixels) of image into target, a rectangle that transform maps to
    // output space.
    virtual void DrawImage(const QRectF& target, const QTransform& transform, const QImage& image,
                           const QRectF& source) = 0;
};

} // namespace snap::metafile

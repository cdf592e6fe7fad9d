#pragma once

// Plays EMF and placeable WMF records onto a TDrawDevice. One GDI state machine serves both
// formats; the record decoders live in EmfPlayer.cpp and WmfPlayer.cpp.
//
// The work is bounded by the data: every count comes from a checked record, the object table,
// the save stack and text runs are capped, and coordinates are clamped before they reach the
// device.

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <optional>
#include <variant>
#include <vector>

#include "formats/metafile/DrawDevice.h"
#include "formats/metafile/MetafileData.h"

namespace snap::metafile {

// Both return false when the file's work budget ran out and the rest of it was skipped.
bool PlayEmf(const TEmfDocument& doc, TDrawDevice& device, const QRectF& target);
bool PlayWmf(const TWmfDocument& doc, TDrawDevice& device, const QRectF& target);

// GDI constants shared by both decoders.
namespace gdi {
enum { TRANSPARENT = 1, OPAQUE = 2 };
enum { ALTERNATE = 1, WINDING = 2 };
enum {
    MM_TEXT = 1,
    MM_LOMETRIC,
    MM_HIMETRIC,
    MM_LOENGLISH,
    MM_HIENGLISH,
    MM_TWIPS,
    MM_ISOTROPIC,
    MM_ANISOTROPIC
};
enum { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
enum { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };
} // namespace gdi

struct TPenObj {
    int style = 0;    // PS_* with end cap and join bits
    double width = 0; // logical units
    QColor color = Qt::black;
    std::vector<double> dashes; // PS_USERSTYLE, logical units
};

struct TBrushObj {
    int style = 0; // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN
    int hatch = 0;
    QColor color = Qt::white;
    QImage pattern;
};

struct TFontObj {
    double height = 0;  // logical units, negative: em height
    int escapement = 0; // tenths of a degree
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    QString face;
};

struct TRegionObj {
    QPainterPath path; // logical (WMF)
};

struct TOtherObj {}; // palettes and what else only takes a slot

using TGdiObject =
    std::variant<std::monostate, TPenObj, TBrushObj, TFontObj, TRegionObj, TOtherObj>;

struct TDcState {
    int mapMode = gdi::MM_TEXT;
    QPointF winOrg, vpOrg;
    QSizeF winExt{1, 1}, vpExt{1, 1};
    QTransform world;
    TPenObj pen;
    TBrushObj brush;
    TFontObj font;
    QColor textColor = Qt::black, bkColor = Qt::white;
    int bkMode = gdi::OPAQUE;
    int textAlign = 0;
    int fillMode = gdi::ALTERNATE;
    int rop2 = 13; // R2_COPYPEN
    bool clockwise = false;
    QPointF curPos;                   // logical
    std::optional<QPainterPath> clip; // output space
};

class TGdiPlayer {
public:
    TGdiPlayer(TDrawDevice& device, int objectSlots);

    TDcState s;
    // Page space (after the world transform) -> reference device pixels, and device -> output.
    QTransform deviceToOutput;
    QSizeF devicePixelsPerMm{3.78, 3.78};
    QRectF outputRect; // the target: geometry far outside it is cut down before drawing
    bool emf = true;

    // Work budget: false, and everything after it skipped, once the units run out.
    bool Charge(std::uint64_t units);
    // Pixels of out (output space) the device would fill, at unitsPerPixel, plus the fixed part.
    bool ChargeArea(const QRectF& out, double unitsPerPixel, std::uint64_t fixed);
    bool Exhausted() const { return exhausted_; }
    // A bitmap repeated record after record is decoded (and paid for) once.
    struct TDibCache {
        QByteArray header, bits;
        QImage image;
    } dibCache;

    // Mapping
    QTransform Transform() const; // logical -> output
    QPointF Map(const QPointF& p) const { return Transform().map(p); }
    void FixedMapping();
    // The modes whose window and viewport extents are the file's to set.
    bool ScaledMapping() const
    {
        return s.mapMode == gdi::MM_ISOTROPIC || s.mapMode == gdi::MM_ANISOTROPIC;
    }
    void SaveDc();
    void RestoreDc(int n);

    // Objects
    void SetObject(std::uint32_t index, TGdiObject obj);
    TGdiObject* Object(std::uint32_t index);
    void SelectObject(std::uint32_t index);
    void SelectStock(std::uint32_t stock);
    void DeleteObject(std::uint32_t index);
    int FreeSlot() const; // WMF: lowest empty slot, -1 when full

    // Paths (BeginPath .. EndPath) and figure building
    bool inPath = false;
    QPainterPath path; // output space
    void BeginPath();
    void CloseFigure();

    // Drawing, all in logical coordinates
    void MoveTo(const QPointF& p);
    void LineTo(const QPointF& p);
    void Polyline(const std::vector<QPointF>& pts, bool fromCurrent);
    void Polygon(const std::vector<std::vector<QPointF>>& polys);
    void PolyPolyline(const std::vector<std::vector<QPointF>>& lines);
    void PolyBezier(const std::vector<QPointF>& pts, bool fromCurrent);
    void PolyDraw(const std::vector<QPointF>& pts, const std::vector<std::uint8_t>& types);
    void Rectangle(const QRectF& r);
    void RoundRect(const QRectF& r, const QSizeF& corner);
    void Ellipse(const QRectF& r);
    enum class TArc { Arc, ArcTo, Chord, Pie };
    void Arc(TArc kind, const QRectF& box, const QPointF& start, const QPointF& end);
    void AngleArc(const QPointF& c, double radius, double startDeg, double sweepDeg);
    void SetPixel(const QPointF& p, const QColor& c);
    void FillPathNow(bool stroke, bool fill);
    void StrokeCurrentPath();
    void FillRegion(const QPainterPath& outputPath, const QBrush& brush);
    void PatBlt(const QRectF& logical, std::uint32_t rop);
    void TextOut(const QPointF& ref, const QString& text, int options, const QRectF* rect,
                 const std::vector<double>& dx, bool useRefPoint);
    void Image(const QRectF& logicalDest, const QImage& image, const QRectF& source,
               std::uint32_t rop);

    // Clipping
    void IntersectClipRect(const QRectF& logical);
    void ExcludeClipRect(const QRectF& logical);
    void CombineClip(const QPainterPath* outputPath, int mode);
    void OffsetClip(const QPointF& logicalDelta);
    void SelectClipPath(int mode);

    // Output-space helpers
    QPen OutputPen() const;
    QBrush OutputBrush() const;
    QPainterPath ToOutput(const QPainterPath& logical) const;

private:
    void Draw(const QPainterPath& logical, bool fill, bool stroke);
    void Fill(const QPainterPath& out, const QBrush& brush);
    void Stroke(const QPainterPath& out, const QPen& pen);
    // reach: how far the drawing goes beyond the path (half a pen's width).
    bool Oversized(const QPainterPath& out, qreal reach, QPainterPath* limit) const;
    void AddToPath(const QPainterPath& logicalFigure, bool connect);
    void ApplyRop(TRop rop);
    void ApplyClip();
    TDrawDevice& device_;
    std::vector<TGdiObject> objects_;
    std::vector<TDcState> stack_;
    int lostSaves_ = 0;
    TRop rop_ = TRop::Copy;
    const QPainterPath* appliedClip_ = nullptr;
    bool clipDirty_ = true;
    std::uint64_t work_ = 0;
    bool exhausted_ = false;
};

inline QColor ColorRef(std::uint32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace snap::metafile

#pragma once

#include "formats/graphics/Graphics.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace snap {

// A picture control: draws its picture at its own size from Offset, one picture pixel to a
// device pixel, or stretched to fill it.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }

    bool AutoSize = true;
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    // The top-left of the picture within the control (negative while scrolled).
    void SetOffset(const QPoint& offset);
    QPoint Offset() const { return offset_; }
    // Device pixels per picture pixel: above 1 each pixel is drawn as a square of whole device
    // pixels (never blended), below 1 the picture is drawn smoothly reduced.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);

    // A band over picture pixels (both corners included) with a text beside it, drawn over the
    // picture and never into it; an empty rectangle removes it.
    void SetBand(const QRect& pixels, const QString& text);
    QRect Band() const { return band_; }
    QString BandText() const { return bandText_; }

    // The control's size as laid out: with AutoSize it is as large as its picture, whatever
    // part of it the window shows.
    QSize ControlSize() const;

    // Short part the tooltip, long part (or the whole) the status-bar text.
    void SetHint(const QString& hint);
    QString Hint() const { return hint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
    // The widget's own pixels a band and its text take, to repaint.
    QRect BandArea() const;
    // The picture where its corner lands in device pixels, at the zoom.
    void DrawZoomed(QPainter& painter, const QPoint& at, const QRect& exposedDevice);
    void DrawBand(QPainter& painter, const QPoint& at, double ratio);

    bool stretch_ = false;
    QPoint offset_;
    double zoom_ = 1.0;
    QRect band_;
    QString bandText_;
    QImage reduced_; // the picture made smaller once for a zoom below 1
    double reducedZoom_ = 0;
    QString hint_;
};

} // namespace snap

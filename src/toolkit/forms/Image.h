#pragma once

#include "formats/graphics/Graphics.h"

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
    bool stretch_ = false;
    QPoint offset_;
    QString hint_;
};

} // namespace snap

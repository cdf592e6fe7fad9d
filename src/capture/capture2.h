#pragma once

// The rectangle overlay: the user drags a dotted band over the frozen screen.

#include "capture/Selection.h"

namespace snap {

class TForm2 : public TOverlayForm {
    Q_OBJECT
public:
    // Over the whole primary screen, or over the monitors of space.
    explicit TForm2(IScreenReader& screen);
    TForm2(IScreenReader& screen, const TCaptureSpace& space);

private:
    TRectSelection selection_;

public:
    // Read after ShowModal: where the left button went down and where the pointer last moved.
    const bool& Dragging = selection_.Dragging;
    const TRect& SelectionRect = selection_.SelectionRect;

protected:
    void PointerPress(Qt::MouseButton button, const QPoint& p) override;
    void PointerMove(const QPoint& p) override;
    void PointerRelease(Qt::MouseButton button, const QPoint& p) override;
    std::optional<TRect> LoupeBand() const override;
};

} // namespace snap

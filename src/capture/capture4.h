#pragma once

// The icon overlay: a dotted 32 x 32 square follows the pointer over the frozen screen while the
// left button is held; the pointer itself is the square frame.

#include "capture/Selection.h"

namespace snap {

class TForm4 : public TOverlayForm {
    Q_OBJECT
public:
    // Index of the square frame in the screen's cursor list.
    static constexpr int crSquare = -19;

    // Over the whole primary screen, or over the monitors of space.
    explicit TForm4(IScreenReader& screen);
    TForm4(IScreenReader& screen, const TCaptureSpace& space);
    ~TForm4() override;

private:
    TIconSelection selection_;

public:
    // Read after ShowModal: the square at the last pointer point seen with the left button held.
    const bool& Dragging = selection_.Dragging;
    const TRect& SelectionRect = selection_.SelectionRect;

protected:
    void FormActivate() override;
    void PointerPress(Qt::MouseButton button, const QPoint& p) override;
    void PointerMove(const QPoint& p) override;
    void PointerRelease(Qt::MouseButton button, const QPoint& p) override;
};

} // namespace snap

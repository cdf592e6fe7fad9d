#pragma once

// The window picker overlay: a pause over the frozen screen, with the pointing hand, that any
// mouse-button release on the monitors it covers ends. The command itself looks for the window
// under the pointer.

#include "capture/Selection.h"

namespace snap {

class TForm3 : public TOverlayForm {
    Q_OBJECT
public:
    // Index of the pointing hand in the screen's cursor list.
    static constexpr int crHand = -18;

    // Over the whole primary screen, or over the monitors of space.
    explicit TForm3(IScreenReader& screen);
    TForm3(IScreenReader& screen, const TCaptureSpace& space);
    ~TForm3() override;

protected:
    void FormActivate() override;
    void PointerRelease(Qt::MouseButton button, const QPoint& p) override;
};

} // namespace snap

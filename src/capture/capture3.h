#pragma once

// The window picker overlay: a pause over the frozen screen, with the pointing hand, that any
// mouse-button release on the monitors it covers ends. The command itself looks for the window
// under the pointer.

#include "capture/Selection.h"

#include <array>

namespace snap {

class IWindowLocator;

// "x,y WxH": a rectangle in screen device pixels.
QString PickRectText(const QRect& r);

class TForm3 : public TOverlayForm {
    Q_OBJECT
public:
    // Index of the pointing hand in the screen's cursor list.
    static constexpr int crHand = -18;

    // Over the whole primary screen, or over the monitors of space. With locator and the loupe
    // on, the readout names what a release would take and a frame outlines it.
    explicit TForm3(IScreenReader& screen);
    TForm3(IScreenReader& screen, const TCaptureSpace& space, IWindowLocator* locator = nullptr);
    ~TForm3() override;

    // The rectangle the frame outlines now (screen device pixels); null when none is shown.
    QRect FramePlace() const;

protected:
    void FormActivate() override;
    void PointerRelease(Qt::MouseButton button, const QPoint& p) override;
    void LoupeMoved(const QPoint& p, QStringList& lines) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFrame(const QRect& r);

    IWindowLocator* locator_;
    // The frame: four thin windows above the overlay, so only their own areas repaint and the
    // frozen copy a capture could read is never drawn on.
    std::array<QWidget*, 4> edges_{};
    QRect frame_;
    std::uintptr_t lastWindow_ = 0;
    QString lastLine_;
};

} // namespace snap

#pragma once

// What the three capture overlays share: the screen rectangle they hand back, the press/move/
// release rules that produce it, the inverted dotted band, and the full-screen modal form that
// shows the frozen screen and holds the pointer and keyboard while it is up.

#include "capture/CaptureSpace.h"

#include <QDialog>
#include <QImage>
#include <QRegion>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace snap {

class IScreenReader;
class IFrozenScreen;
class TLoupe;

// Screen rectangle in device pixels from the primary screen's top-left corner; Right and Bottom
// are exclusive. Kept as the user made it: a drag up or to the left leaves Right < Left or
// Bottom < Top.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Focus rectangles to draw, in order. Each draw inverts, so drawing one twice erases it.
using TFocusDraws = std::vector<TRect>;

// The rectangle band: left press starts it, moves stretch it, any release ends it (erasing it).
// Within Space: a press off its monitors starts nothing, and the band's corner stops at their
// edges however far the pointer goes.
class TRectSelection {
public:
    TFocusDraws Press(Qt::MouseButton button, std::int32_t x, std::int32_t y);
    TFocusDraws Move(std::int32_t x, std::int32_t y);
    TFocusDraws Release(Qt::MouseButton button);
    // Whether a release at x, y ends the overlay: one off the monitors ends only a drag.
    bool EndsAt(std::int32_t x, std::int32_t y) const;

    bool Dragging = false;
    TRect SelectionRect;
    TCaptureSpace Space;
};

// The icon-sized square: its top-left corner follows the pointer while the left button is held.
// A release leaves the square where it is, on the screen and in SelectionRect. Within Space: a
// press off its monitors starts nothing, and the corner stays on a monitor's pixel.
class TIconSelection {
public:
    static constexpr std::int32_t Size = 32;

    TFocusDraws Press(Qt::MouseButton button, std::int32_t x, std::int32_t y);
    TFocusDraws Move(std::int32_t x, std::int32_t y);
    TFocusDraws Release(Qt::MouseButton button);
    bool EndsAt(std::int32_t x, std::int32_t y) const;

    bool Dragging = false;
    TRect SelectionRect;
    TCaptureSpace Space;
};

// The overlays' keyboard: Escape cancels; the arrows move the pointer by one device pixel (ten
// with Shift), kept on Space's monitors; Space and Enter work the left button where the pointer
// is. Where the button is held for a drag (the band), the first Space presses and the second
// releases; elsewhere one Space is a click, a press and a release at once.
enum class TKeyAction { None, Cancel, Move, Press, Release, Click };

struct TKeyStep {
    TKeyAction Action = TKeyAction::None;
    QPoint Pos; // where the pointer is after the key, device pixels
};

class TKeyPointer {
public:
    explicit TKeyPointer(bool holdsButton = false) : HoldsButton(holdsButton) {}
    // autoRepeat: a held key; only the arrows repeat, a held Space does not click again.
    TKeyStep Key(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);

    bool HoldsButton;
    // Whether the keyboard holds the button down (between the two presses of a drag).
    bool Held = false;
    QPoint Pos;
    TCaptureSpace Space;
};

// The one-pixel outline of r, normalised, as disjoint pieces clipped to bounds.
QList<QRect> FocusRectEdges(const TRect& r, const QRect& bounds);

// Inverts every other pixel (a screen-aligned checkerboard) of the one-pixel outline of r,
// normalised, clipped to the image. Each outline pixel is touched once whatever the rectangle's
// size, so a second call restores the image exactly. Returns the outline's edges (image
// coordinates, clipped) for repainting.
QList<QRect> InvertFocusRect(QImage& image, const TRect& r);

// The full-screen modal overlay. It freezes the screen at creation and shows that copy 1:1 on
// device pixels, over the bounding box of the monitors its capture covers; it moves its band by
// inverting the outline in the copy and showing only those edges again. Where the window system can
// hold the frozen copy (as the window's background) nothing is painted by the program; elsewhere it
// paints a grabbed copy.
class TOverlayForm : public QDialog {
    Q_OBJECT
public:
    ~TOverlayForm() override;

    // Shows the overlay and runs until a mouse-button release; gives the modal result (mrOk).
    int ShowModal();

    // The frozen screen with the band drawn into it: what the overlay shows, from the top-left of
    // Space().Bounds().
    QImage ScreenCopy() const;
    const TCaptureSpace& Space() const { return space_; }
    // Shows the magnifier over the overlay from when it is shown; set before ShowModal.
    void UseLoupe(bool on) { loupeOn_ = on; }
    // The frozen screen's pixels of r (screen device pixels) without the band, ARGB32;
    // transparent where r reaches off the copy.
    QImage FrozenPatch(const QRect& r) const;

protected:
    // Over space's monitors; without limits, over the whole primary screen. accessibleName is
    // what a screen reader says of the overlay. holdsButton: the left button stays down
    // between two presses of Space (a drag) rather than clicking at each one.
    TOverlayForm(IScreenReader& screen, const TCaptureSpace& space, const char* name,
                 int helpContext, const QString& accessibleName, bool holdsButton);

    // Freezes the covered screen exactly as GrabDesktop reads it, and covers that screen.
    void FormCreate();
    // Registers one of the program's cursors in the screen's list and uses it over the form.
    void UseCursor(int index, const char* resource);
    // Each time the overlay becomes the active window.
    virtual void FormActivate() {}
    void DrawFocusRects(const TFocusDraws& draws);
    // Pointer position in device pixels of the screen (from the primary's top-left).
    QPoint DevicePos(const QMouseEvent* event);
    qreal Dpr() const { return dpr_; }
    // The band the loupe gives the size of, while one is being dragged.
    virtual std::optional<TRect> LoupeBand() const { return std::nullopt; }
    // How far from the pointer the loupe stays (clear of the pointer's own shape).
    void SetLoupeGap(int gap) { loupeGap_ = gap; }
    // Puts the loupe (when on) at the pointer p, device pixels of the screen.
    void MoveLoupe(const QPoint& p);
    // With the loupe on, as it moves to p: lines of the overlay's own for its readout.
    virtual void LoupeMoved(const QPoint& /*p*/, QStringList& /*lines*/) {}
    // Where the copy's top-left lies on the screen.
    QPoint Origin() const { return origin_; }
    // A press, a move and a release of a button at p, device pixels of the screen: what the
    // mouse and the keyboard do on the overlay.
    virtual void PointerPress(Qt::MouseButton /*button*/, const QPoint& /*p*/) {}
    virtual void PointerMove(const QPoint& /*p*/) {}
    virtual void PointerRelease(Qt::MouseButton /*button*/, const QPoint& /*p*/) {}

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the pointer is from a mouse event, kept for the keyboard.
    QPoint MousePos(const QMouseEvent* event);
    QPoint FollowPointer(QPoint p);
    // Puts the real pointer on the keyboard's device pixel.
    void WarpPointer(const QPoint& p);
    void Grab();
    void GrabWindowSystem();
    void Release();

    IScreenReader& screen_;
    TCaptureSpace space_;
    // Where the copy's top-left lies on the screen.
    QPoint origin_;
    // The window system's copy, or else the program's own.
    std::unique_ptr<IFrozenScreen> frozen_;
    QImage screenCopy_;
    QSize screenSize_;
    qreal dpr_ = 1.0;
    bool grabbed_ = false;
    // The window system refuses a grab until the window is viewable; retried until it holds.
    QTimer* regrab_ = nullptr;
    bool pointerHeld_ = false;
    bool keyboardHeld_ = false;
    int regrabTries_ = 0;
    // Widgets round pointer positions to logical pixels; the window's own event keeps the
    // fraction that device precision needs on a scaled screen.
    QPointF windowPos_;
    bool haveWindowPos_ = false;
    TKeyPointer keys_;
    bool keysKnowPointer_ = false;
    bool loupeOn_ = false;
    int loupeGap_ = 24;
    TLoupe* loupe_ = nullptr;
    // The bands inverted into the copy now, for the loupe to see past them.
    std::vector<TRect> shownBands_;
};

} // namespace snap

#pragma once

// The four captures: one table of how each is started, and one controller that runs them over
// the platform services, a clock, the program's window (the host) and the size report.

#include "capture/Selection.h"
#include "capture/SystemCommands.h"
#include "formats/graphics/Bitmap.h"
#include "platform/services/PlatformServices.h"

#include <QSize>
#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace snap {

class IClock;

// How a capture is started from outside the main window's menus and toolbars: its hot key (the
// index and the key) and the command number and text of its entry in the system menus.
struct TCaptureCommand {
    TCaptureKind Kind;
    int HotKeyIndex;
    int HotKey; // a Qt::Key
    int SystemCommand;
    const char* SystemMenuText;
};

inline constexpr TCaptureCommand kCaptureCommands[] = {
    {TCaptureKind::Desktop, 0, Qt::Key_F7, cmCaptureDesktop, "Capture &Desktop"},
    {TCaptureKind::Area, 1, Qt::Key_F8, cmCaptureArea, "Capture &Rectangle"},
    {TCaptureKind::Window, 2, Qt::Key_F9, cmCaptureWindow, "Capture &Object"},
    {TCaptureKind::Icon, 3, Qt::Key_F10, cmCaptureIcon, "Capture &Icon"},
};

// The capture started by a hot key or a system command; none for any other number.
const TCaptureCommand* CaptureForHotKey(int index);
const TCaptureCommand* CaptureForSystemCommand(int command);

// The program's side: the image window a capture makes and fills, and how the program leaves
// the screen and comes back.
class ICaptureHost {
public:
    virtual ~ICaptureHost() = default;
    // Rolled up to its caption, the program stays on the screen during a capture.
    virtual bool Rolled() = 0;
    virtual void LeaveScreen() = 0;
    virtual void ComeBack() = 0;
    // A new, empty image window captioned name: the capture's window from now on.
    virtual void NewWindow(const QString& name) = 0;
    // The capture's window, while it stands (the user may close it during a wait).
    virtual bool HasWindow() = 0;
    virtual void Fill(std::unique_ptr<TBitmap> bitmap) = 0;
    // The window sized to the picture: all of it (desktop) or fitted to the client area.
    virtual void RangeToPicture() = 0;
    virtual void FitToPicture() = 0;
    virtual void SetSizeHint() = 0;
    virtual QSize ImageSize() = 0;
    // The program's window in the middle of the screen.
    virtual void Centre() = 0;
    // Closes the empty window through its close question (a bad selection).
    virtual void CloseWindow() = 0;
    // Removes the window if it is still empty (a screen that could not be read).
    virtual void DropEmptyWindow() = 0;
    // Tells the user a selection was empty.
    virtual void BadSelection() = 0;
    // While the program waits off the screen before a capture: the whole seconds left, shown
    // where the user still sees the program (its taskbar entry); 0 when the wait is over.
    virtual void CountDown(int /*secondsLeft*/) {}
};

// Where the size of a new picture is shown (the information fields).
class ICaptureReport {
public:
    virtual ~ICaptureReport() = default;
    virtual void PictureSize(int width, int height) = 0;
};

// The overlays on which the user picks what to capture; each one is made afresh, so its frozen
// copy of the screen is taken when it is asked for.
class ISelectionOverlays {
public:
    virtual ~ISelectionOverlays() = default;
    // The monitors the overlays that follow cover (the primary until told otherwise).
    virtual void Cover(const TCaptureSpace& /*space*/) {}
    // Whether the overlays that follow show the magnifier.
    virtual void UseLoupe(bool /*on*/) {}
    // The rectangle dragged on the area overlay; none when it was cancelled.
    virtual std::optional<TRect> SelectArea() = 0;
    // The square placed on the icon overlay; none when it was cancelled.
    virtual std::optional<TRect> SelectIcon() = 0;
    // True once the user released a button over the window to capture.
    virtual bool PickWindow() = 0;
};

// The overlays of the program, over the screen they freeze; the window picker asks locator,
// when given, what a release would take.
std::unique_ptr<ISelectionOverlays>
MakeScreenOverlays(std::shared_ptr<IScreenReader> screen,
                   std::shared_ptr<IWindowLocator> locator = nullptr);

// What the captures share with the rest of the program, read and written as they go: the delay
// the user set, the image folder, the number of the last image and the name of the one made.
class ICaptureState {
public:
    virtual ~ICaptureState() = default;
    virtual std::int32_t DelayTime() = 0;
    virtual QString FileDirectory() = 0;
    virtual std::int32_t ImageCount() = 0;
    virtual void SetImageCount(std::int32_t count) = 0;
    virtual QString CurrentImageName() = 0;
    virtual void SetCurrentImageName(const QString& name) = 0;
    // The monitors a capture covers, asked as it starts.
    virtual TCaptureOn CaptureOn() { return TCaptureOn::PrimaryMonitor; }
    // Whether the overlays show the magnifier, asked as a capture starts.
    virtual bool ShowLoupe() { return true; }
};

class TCaptureController {
public:
    TCaptureController(const TPlatformServices& services, IClock& clock, ICaptureHost& host,
                       ICaptureReport& report, ISelectionOverlays& overlays, ICaptureState& state);

    // Runs one capture. A capture this session cannot do is refused with its reason (an
    // Exception) before anything changes; one started while another runs is ignored.
    void Run(TCaptureKind kind);
    bool Running() const { return running_; }

    // Waits ms on clock, processing messages at least once. secondsLeft, when given, hears the
    // whole seconds left (rounded up) each time they change.
    static void Delay(IClock& clock, std::int32_t ms,
                      const std::function<void(int)>& secondsLeft = {});

private:
    void Desktop();
    void Area(bool icon);
    void Window();
    void NumberAndName(bool count);
    void Report(std::optional<QSize> size, bool sizeHint);
    void ComeBackUnlessRolled();
    // A wait of the capture; counted down on the host while the program is off the screen.
    void Wait(std::int32_t ms);
    TCaptureSpace ChooseSpace();

    TCapabilities capabilities_;
    std::shared_ptr<IScreenReader> screen_;
    std::shared_ptr<IWindowLocator> locator_;
    std::shared_ptr<IMonitors> monitors_;
    // What the running capture covers.
    TCaptureSpace space_;
    IClock& clock_;
    ICaptureHost& host_;
    ICaptureReport& report_;
    ISelectionOverlays& overlays_;
    ICaptureState& state_;
    bool running_ = false;
};

} // namespace snap

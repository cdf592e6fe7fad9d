#include "capture/CaptureController.h"

#include "capture/IDlgUt.h"
#include "capture/capture2.h"
#include "capture/capture3.h"
#include "capture/capture4.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/SafeMath.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QCoreApplication>
#include <exception>

namespace snap {

const TCaptureCommand* CaptureForHotKey(int index)
{
    for (const TCaptureCommand& c : kCaptureCommands)
        if (c.HotKeyIndex == index)
            return &c;
    return nullptr;
}

const TCaptureCommand* CaptureForSystemCommand(int command)
{
    for (const TCaptureCommand& c : kCaptureCommands)
        if (c.SystemCommand == command)
            return &c;
    return nullptr;
}

namespace {

class TScreenOverlays : public ISelectionOverlays {
public:
    TScreenOverlays(std::shared_ptr<IScreenReader> screen, std::shared_ptr<IWindowLocator> locator)
        : screen_(std::move(screen)), locator_(std::move(locator))
    {}
    void Cover(const TCaptureSpace& space) override { space_ = space; }
    void UseLoupe(bool on) override { loupe_ = on; }
    std::optional<TRect> SelectArea() override { return Select<TForm2>(); }
    std::optional<TRect> SelectIcon() override { return Select<TForm4>(); }
    bool PickWindow() override
    {
        TForm3 overlay(*screen_, space_, locator_.get());
        overlay.UseLoupe(loupe_);
        return overlay.ShowModal() == mrOk;
    }

private:
    template <class TOverlay> std::optional<TRect> Select()
    {
        TOverlay overlay(*screen_, space_);
        overlay.UseLoupe(loupe_);
        if (overlay.ShowModal() != mrOk)
            return std::nullopt;
        return overlay.SelectionRect;
    }
    std::shared_ptr<IScreenReader> screen_;
    std::shared_ptr<IWindowLocator> locator_;
    TCaptureSpace space_;
    bool loupe_ = false;
};

// Refuses a capture started while another one is still running (a hot key during a wait):
// they would share the new window, the name and the counter.
// A capture that fails brings the program back before its error is shown, rather than leave
// it off the screen with no window to return to.
class TRunGuard {
public:
    TRunGuard(bool& busy, ICaptureHost& host) : busy_(busy), host_(host), entered_(!busy)
    {
        busy_ = true;
    }
    ~TRunGuard()
    {
        if (!entered_)
            return;
        busy_ = false;
        if (std::uncaught_exceptions() > 0)
            host_.ComeBack();
    }
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    bool& busy_;
    ICaptureHost& host_;
    bool entered_;
};

} // namespace

std::unique_ptr<ISelectionOverlays> MakeScreenOverlays(std::shared_ptr<IScreenReader> screen,
                                                       std::shared_ptr<IWindowLocator> locator)
{
    return std::make_unique<TScreenOverlays>(std::move(screen), std::move(locator));
}

TCaptureController::TCaptureController(const TPlatformServices& services, IClock& clock,
                                       ICaptureHost& host, ICaptureReport& report,
                                       ISelectionOverlays& overlays, ICaptureState& state)
    : capabilities_(services.Capabilities), screen_(services.Screen), locator_(services.Locator),
      monitors_(services.Monitors), clock_(clock), host_(host), report_(report),
      overlays_(overlays), state_(state)
{}

void TCaptureController::Delay(IClock& clock, std::int32_t ms,
                               const std::function<void(int)>& secondsLeft)
{
    const std::uint32_t start = clock.Tick();
    int shown = -1;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Unsigned difference: the wrap of the tick count does not disturb the wait.
        const std::uint32_t elapsed = clock.Tick() - start;
        if (static_cast<std::int64_t>(elapsed) >= ms)
            return;
        std::uint32_t left = static_cast<std::uint32_t>(ms) - elapsed;
        if (secondsLeft) {
            const int seconds = int((left + 999) / 1000);
            if (seconds != shown) {
                shown = seconds;
                secondsLeft(seconds);
            }
            // Awake again when the next whole second begins.
            left -= std::uint32_t(seconds - 1) * 1000;
        }
        clock.WaitForEvents(left);
    }
}

void TCaptureController::Wait(std::int32_t ms)
{
    // Rolled up, the program stays on the screen (its caption could be captured); a wait under
    // a second has nothing to count.
    if (host_.Rolled() || ms < 1000) {
        Delay(clock_, ms);
        return;
    }
    struct TRestore {
        ICaptureHost& host;
        ~TRestore() { host.CountDown(0); }
    } restore{host_};
    Delay(clock_, ms, [this](int seconds) { host_.CountDown(seconds); });
}

void TCaptureController::Run(TCaptureKind kind)
{
    TRunGuard guard(running_, host_);
    if (!guard.Entered())
        return;
    // Refused before the program hides, takes a number or makes a window: nothing is left
    // behind.
    if (!capabilities_.CanCapture(kind))
        throw Exception(capabilities_.Refusal(kind));
    space_ = ChooseSpace();
    overlays_.Cover(space_);
    overlays_.UseLoupe(state_.ShowLoupe());
    switch (kind) {
    case TCaptureKind::Desktop:
        Desktop();
        break;
    case TCaptureKind::Area:
        Area(false);
        break;
    case TCaptureKind::Window:
        Window();
        break;
    case TCaptureKind::Icon:
        Area(true);
        break;
    }
}

TCaptureSpace TCaptureController::ChooseSpace()
{
    const TCaptureOn on = state_.CaptureOn();
    // The primary alone is the screen the reader reads from its origin: no list is needed.
    if (on == TCaptureOn::PrimaryMonitor || !monitors_)
        return TCaptureSpace({QRect(QPoint(0, 0), screen_->ScreenSize())});
    const QPoint pointer =
        on == TCaptureOn::MonitorUnderPointer && locator_ ? locator_->CursorPos() : QPoint();
    return TCaptureSpace::Choose(on, monitors_->Monitors(), pointer, screen_->ScreenSize());
}

void TCaptureController::NumberAndName(bool count)
{
    if (count)
        state_.SetImageCount(CheckedAdd(state_.ImageCount(), 1));
    state_.SetCurrentImageName(state_.FileDirectory() + QStringLiteral("/Capture ") +
                               QString::number(state_.ImageCount()));
}

void TCaptureController::Report(std::optional<QSize> size, bool sizeHint)
{
    // A window closed by this command still stands until the command returns; one already
    // gone reports nothing.
    const bool window = host_.HasWindow();
    const QSize s = size ? *size : (window ? host_.ImageSize() : QSize(0, 0));
    report_.PictureSize(s.width(), s.height());
    if (window && sizeHint)
        host_.SetSizeHint();
}

void TCaptureController::ComeBackUnlessRolled()
{
    if (!host_.Rolled())
        host_.ComeBack();
}

void TCaptureController::Desktop()
{
    state_.SetImageCount(CheckedAdd(state_.ImageCount(), 1));
    const bool rolled = host_.Rolled();
    if (!rolled) {
        host_.LeaveScreen();
        // The reader gets ready in the wait, so the grab after it is a plain copy.
        if (state_.DelayTime() / 2 > 0)
            PrepareDesktop(*screen_, space_);
        Wait(state_.DelayTime() / 2);
    }
    NumberAndName(false);
    // Read before the window is made: a screen that cannot be read leaves no empty window.
    std::unique_ptr<TBitmap> bitmap = GrabDesktop(*screen_, space_);
    host_.NewWindow(state_.CurrentImageName());
    if (host_.HasWindow()) {
        host_.Fill(std::move(bitmap));
        host_.RangeToPicture();
    }
    Report(std::nullopt, true);
    host_.ComeBack();
}

// Area and icon: the window first, then the overlay; on a good rectangle the grab from the
// live screen after the second wait.
void TCaptureController::Area(bool icon)
{
    if (!host_.Rolled()) {
        host_.LeaveScreen();
        Wait(state_.DelayTime() / 2);
    }
    NumberAndName(true);
    host_.NewWindow(state_.CurrentImageName());
    try {
        const std::optional<TRect> r = icon ? overlays_.SelectIcon() : overlays_.SelectArea();
        if (r && r->Right > r->Left && r->Bottom > r->Top) {
            Wait(state_.DelayTime() / 2);
            auto bitmap = GrabScreenRect(*screen_, space_, r->Left, r->Top, r->Right, r->Bottom);
            if (host_.HasWindow())
                host_.Fill(std::move(bitmap));
        } else if (r) {
            host_.BadSelection();
            // The empty window made for this capture goes through its close question.
            host_.CloseWindow();
        } else {
            // Cancelled (Escape): the empty window goes without a question and nothing is
            // reported; the number stays taken, as after a bad selection.
            host_.DropEmptyWindow();
            ComeBackUnlessRolled();
            return;
        }
    } catch (...) {
        // A screen that cannot be read takes this capture's window with it: the window is
        // still empty, so nothing is lost and nothing is left behind.
        host_.DropEmptyWindow();
        throw;
    }
    host_.Centre();
    if (host_.HasWindow())
        host_.FitToPicture();
    // The icon size is reported as such, whatever was captured.
    Report(icon ? std::optional<QSize>(QSize(32, 32)) : std::nullopt, true);
    ComeBackUnlessRolled();
}

void TCaptureController::Window()
{
    if (!host_.Rolled()) {
        host_.LeaveScreen();
        Wait(state_.DelayTime());
    }
    NumberAndName(true);
    bool created = false;
    // The information fields and the restore happen also when the grab fails; the error then
    // goes on to the standard box.
    auto finish = [&] {
        if (created)
            Report(std::nullopt, false);
        ComeBackUnlessRolled();
    };
    try {
        if (overlays_.PickWindow()) {
            host_.NewWindow(state_.CurrentImageName());
            created = true;
            Wait(state_.DelayTime());
            const std::uintptr_t window = locator_->WindowFromPoint(locator_->CursorPos());
            auto bitmap = GrabWindow(*screen_, *locator_, window, space_);
            if (host_.HasWindow()) {
                host_.Fill(std::move(bitmap));
                host_.FitToPicture();
                host_.SetSizeHint();
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace snap

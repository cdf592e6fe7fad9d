// The capture controller without a window: a recording host, fake services, a fake clock and
// overlays that answer at once.

#include "capture/CaptureController.h"
#include "support/CaptureStateFields.h"
#include "support/FakeServices.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/forms/Forms.h"

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// Records every step the controller asks of the program, in order.
class TRecordingHost : public ICaptureHost, public ICaptureReport, public IClock {
public:
    bool Rolled() override { return rolled; }
    void LeaveScreen() override { steps << QStringLiteral("leave"); }
    void ComeBack() override { steps << QStringLiteral("back"); }
    // The size is reset to an invalid one, so ImageSize answers 0 x 0 until Fill has run. A
    // capture that fails is thereby reported as "0x0".
    void NewWindow(const QString& name) override
    {
        steps << QStringLiteral("window ") + name;
        window = true;
        picture = QSize();
    }
    bool HasWindow() override { return window; }
    // Takes over the bitmap and keeps only its size; the bitmap itself is freed on return.
    void Fill(std::unique_ptr<TBitmap> bitmap) override
    {
        picture = QSize(bitmap->Width(), bitmap->Height());
        steps << QStringLiteral("fill %1x%2").arg(picture.width()).arg(picture.height());
    }
    void RangeToPicture() override { steps << QStringLiteral("range"); }
    void FitToPicture() override { steps << QStringLiteral("fit"); }
    void SetSizeHint() override { steps << QStringLiteral("hint"); }
    QSize ImageSize() override { return picture.isValid() ? picture : QSize(0, 0); }
    void Centre() override { steps << QStringLiteral("centre"); }
    // Closing and dropping are logged as different steps, so a test can tell a bad selection
    // ("close") from a cancelled one ("drop").
    void CloseWindow() override
    {
        steps << QStringLiteral("close");
        window = false;
    }
    void DropEmptyWindow() override
    {
        steps << QStringLiteral("drop");
        window = false;
    }
    void BadSelection() override { steps << QStringLiteral("bad selection"); }
    void CountDown(int seconds) override { steps << QStringLiteral("count %1").arg(seconds); }
    void PictureSize(int width, int height) override
    {
        steps << QStringLiteral("report %1x%2").arg(width).arg(height);
    }
    // Time moves only through WaitForEvents and the tests' hooks, so the logged waits are exact
    // and no test really sleeps.
    std::uint32_t Tick() override { return now; }
    void WaitForEvents(std::uint32_t ms) override
    {
        steps << QStringLiteral("wait %1").arg(ms);
        now += ms;
        // The hook stands in for whatever happens while events are processed. It is moved out
        // before it runs, so that a wait started from inside it does not enter it again.
        if (duringWait) {
            auto once = std::move(duringWait);
            once();
        }
    }

    bool rolled = false;
    bool window = false;
    QSize picture;
    QStringList steps;
    std::uint32_t now = 0;
    std::function<void()> duringWait;
};

// Answers at once with preset results. An empty optional, or picked set to false, stands for a
// cancelled overlay; the default area from (10, 20) to (110, 70) is 100 x 50.
class TAnsweringOverlays : public ISelectionOverlays {
public:
    std::optional<TRect> SelectArea() override { return area; }
    std::optional<TRect> SelectIcon() override { return icon; }
    bool PickWindow() override { return picked; }
    std::optional<TRect> area = TRect{10, 20, 110, 70};
    std::optional<TRect> icon = TRect{0, 0, 32, 32};
    bool picked = true;
};

class CaptureControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pixels are left unset, since these tests compare sizes and rectangles, not colours.
        fakes.screen->image = QImage(640, 480, QImage::Format_RGB32);
        // The same object serves as host, report and clock, so that the steps of all three land in
        // one list and their order can be checked.
        controller =
            std::make_unique<TCaptureController>(fakes.services, host, host, host, overlays, state);
    }
    TFakeServices fakes;
    TRecordingHost host;
    TAnsweringOverlays overlays;
    snaptest::TCaptureStateFields state;
    // Declared last, so it is destroyed before the services, host, overlays and state it was made
    // with.
    std::unique_ptr<TCaptureController> controller;
};

} // namespace

TEST_F(CaptureControllerTest, DesktopRunsItsStepsInOrderAndReportsOnce)
{
    // The window is made only after the wait, when the program is already off the screen, and the
    // grab follows it directly.
    controller->Run(TCaptureKind::Desktop);
    EXPECT_EQ(host.steps, QStringList({"leave", "wait 200", "window /shots/Capture 1",
                                       "fill 640x480", "range", "report 640x480", "hint", "back"}));
    EXPECT_EQ(state.count, 1);
    EXPECT_EQ(state.name, "/shots/Capture 1");
}

TEST_F(CaptureControllerTest, AreaAndIconGrabTheirRectangleAfterTheSecondWait)
{
    controller->Run(TCaptureKind::Area);
    // Here the window is made before the overlay opens, and the second wait separates the overlay
    // from the grab. The picture is centred and fitted, where the desktop only sets its scroll
    // range.
    EXPECT_EQ(host.steps,
              QStringList({"leave", "wait 200", "window /shots/Capture 1", "wait 200",
                           "fill 100x50", "centre", "fit", "report 100x50", "hint", "back"}));
    host.steps.clear();
    // From (5, 5) to (21, 21) is 16 x 16, chosen to differ from the 32 x 32 that an icon capture
    // reports.
    overlays.icon = TRect{5, 5, 21, 21};
    controller->Run(TCaptureKind::Icon);
    // The icon size is reported as such, whatever was captured.
    EXPECT_EQ(host.steps,
              QStringList({"leave", "wait 200", "window /shots/Capture 2", "wait 200", "fill 16x16",
                           "centre", "fit", "report 32x32", "hint", "back"}));
    EXPECT_EQ(fakes.screen->grabs.last(), QRect(5, 5, 16, 16));
}

TEST_F(CaptureControllerTest, WindowGrabsTheWindowUnderThePointer)
{
    fakes.locator->windows.insert(7, QRect(30, 40, 200, 100));
    fakes.locator->cursor = QPoint(50, 50);
    controller->Run(TCaptureKind::Window);
    // A window capture makes its window only after the pick, does not centre the program, and
    // reports the size after the hint instead of before it.
    EXPECT_EQ(host.steps, QStringList({"leave", "wait 400", "window /shots/Capture 1", "wait 400",
                                       "fill 200x100", "fit", "hint", "report 200x100", "back"}));
    EXPECT_EQ(fakes.screen->grabs.last(), QRect(30, 40, 200, 100));
}

TEST_F(CaptureControllerTest, ARefusedCaptureChangesNothing)
{
    // Refusals are kept per kind, with the kind as index, so only the window capture is blocked.
    // The controller is then made anew with the refusal already in its services.
    fakes.services.Capabilities.CaptureRefusal[int(TCaptureKind::Window)] =
        QStringLiteral("This session cannot find other programs' windows");
    controller =
        std::make_unique<TCaptureController>(fakes.services, host, host, host, overlays, state);
    // Caught by hand rather than with EXPECT_THROW, because the message is checked as well.
    try {
        controller->Run(TCaptureKind::Window);
        FAIL() << "not refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "This session cannot find other programs' windows");
    }
    // Nothing hidden, waited for or made; bringing the program back is harmless.
    EXPECT_EQ(host.steps.filter(QRegularExpression("^(leave|wait|window)")), QStringList())
        << host.steps.join(", ").toStdString();
    // A refused capture does not use up a number, unlike a cancelled one.
    EXPECT_EQ(state.count, 0);
    // The running mark must be cleared on this way out too, or the desktop capture below would be
    // ignored as a second start.
    EXPECT_FALSE(controller->Running());
    controller->Run(TCaptureKind::Desktop); // the others still run
    EXPECT_EQ(state.count, 1);
}

TEST_F(CaptureControllerTest, ACaptureStartedDuringAnotherOnesWaitIsIgnored)
{
    // The inner call comes while the area capture is in its first wait and must return without a
    // step. Otherwise the count would be 2 and the log would hold two windows.
    host.duringWait = [this] { controller->Run(TCaptureKind::Desktop); };
    controller->Run(TCaptureKind::Area);
    EXPECT_EQ(state.count, 1);
    EXPECT_EQ(host.steps.filter("window").size(), 1);
}

TEST_F(CaptureControllerTest, BadOrCancelledSelections)
{
    // Left and right are both 50, so the width is 0 although the height is 40.
    overlays.area = TRect{50, 50, 50, 90}; // no width
    controller->Run(TCaptureKind::Area);
    EXPECT_TRUE(host.steps.contains("bad selection"));
    EXPECT_TRUE(host.steps.contains("close"));
    EXPECT_TRUE(host.steps.contains("report 0x0"));
    EXPECT_EQ(host.steps.last(), "back");

    // Cancelled with Escape: the empty window goes without a question or a message, the
    // program comes back, and the next number follows as after the bad selection.
    overlays.area.reset();
    overlays.icon.reset();
    for (TCaptureKind kind : {TCaptureKind::Area, TCaptureKind::Icon}) {
        host.steps.clear();
        // Read before the run, so that the expected number follows on from whatever the captures
        // before have used.
        const int count = state.count;
        controller->Run(kind);
        // There is no second wait, no report and no error message: the empty window is dropped
        // right after the overlay.
        EXPECT_EQ(host.steps,
                  QStringList({"leave", "wait 200",
                               QStringLiteral("window /shots/Capture %1").arg(count + 1), "drop",
                               "back"}))
            << int(kind);
        EXPECT_FALSE(host.window);
    }

    host.steps.clear();
    overlays.picked = false; // a cancelled window pick makes no window and reports nothing
    controller->Run(TCaptureKind::Window);
    EXPECT_EQ(host.steps, QStringList({"leave", "wait 400", "back"}));
}

TEST_F(CaptureControllerTest, AScreenThatCannotBeReadLeavesNoWindowAndBringsTheProgramBack)
{
    // The grab now throws, after the window has been made. The error must reach the caller, but
    // only once the window is gone and the program is back.
    fakes.screen->failWith = QStringLiteral("The screen cannot be read");
    for (TCaptureKind kind : {TCaptureKind::Desktop, TCaptureKind::Area, TCaptureKind::Icon}) {
        host.steps.clear();
        // The host is shared by all three rounds, so its log and window flag are reset for each
        // kind.
        host.window = false;
        EXPECT_THROW(controller->Run(kind), Exception);
        EXPECT_FALSE(host.window) << int(kind) << host.steps.join(", ").toStdString();
        EXPECT_EQ(host.steps.last(), "back") << int(kind);
        EXPECT_FALSE(controller->Running());
    }
}

TEST_F(CaptureControllerTest, RolledUpTheProgramStaysOnTheScreen)
{
    host.rolled = true;
    controller->Run(TCaptureKind::Area);
    EXPECT_FALSE(host.steps.contains("leave"));
    EXPECT_FALSE(host.steps.contains("back"));
    EXPECT_EQ(host.steps.filter("wait").size(), 1); // only the wait before the grab
}

// The desktop's grab is announced to the reader before the wait that precedes it, so the reader
// can get ready meanwhile; without a wait there is no time for that, and nothing is announced.
TEST_F(CaptureControllerTest, DesktopAnnouncesItsGrabBeforeTheWait)
{
    // Half of the delay is the desktop's wait: 400 gives 200 ms, while 1 gives 0 in whole numbers
    // and so counts as no wait. Rolled up there is no wait whatever the delay.
    struct TCase {
        std::int32_t delay;
        bool rolled;
        bool announced;
    };
    for (const TCase c : {TCase{400, false, true}, TCase{1, false, false}, TCase{0, false, false},
                          TCase{400, true, false}}) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " rolled " << c.rolled);
        fakes.screen->prepared.clear();
        fakes.screen->grabs.clear();
        state.delay = c.delay;
        host.rolled = c.rolled;
        // Stays -1 if no wait happens, which keeps that case apart from a wait with nothing
        // announced, which would give 0.
        qsizetype preparedAtWait = -1;
        // The hook refers to a local of this round, so each round sets a new one before it runs
        // the capture.
        host.duringWait = [&] { preparedAtWait = fakes.screen->prepared.size(); };
        controller->Run(TCaptureKind::Desktop);
        ASSERT_EQ(fakes.screen->grabs.size(), 1);
        if (!c.announced) {
            EXPECT_TRUE(fakes.screen->prepared.isEmpty());
            continue;
        }
        ASSERT_EQ(fakes.screen->prepared.size(), 1);
        // The announced rectangle must be the very one grabbed later, or the reader would get
        // ready for the wrong part of the screen.
        EXPECT_EQ(fakes.screen->prepared[0].first, fakes.screen->grabs[0]);
        EXPECT_EQ(fakes.screen->prepared[0].second, 0); // before the grab
        EXPECT_EQ(preparedAtWait, 1);                   // and before the wait
    }
}

// A wait of whole seconds off the screen is counted down second by second and ended with 0;
// rolled up (the program on the screen) or under a second, nothing is counted.
TEST_F(CaptureControllerTest, WaitsOffTheScreenCountDownTheWholeSecondsLeft)
{
    state.delay = 5000; // 2500 before the overlay and after it
    controller->Run(TCaptureKind::Area);
    // The seconds left are rounded up, so 2500 ms starts at 3. The first wait is the odd 500 ms,
    // which puts the later numbers on whole seconds: 2000 left is 2 and 1000 left is 1.
    EXPECT_EQ(host.steps, QStringList({"leave",     "count 3",       "wait 500",
                                       "count 2",   "wait 1000",     "count 1",
                                       "wait 1000", "count 0",       "window /shots/Capture 1",
                                       "count 3",   "wait 500",      "count 2",
                                       "wait 1000", "count 1",       "wait 1000",
                                       "count 0",   "fill 100x50",   "centre",
                                       "fit",       "report 100x50", "hint",
                                       "back"}));

    // Messages processed during the wait make it wake early: the same second is not said again.
    host.steps.clear();
    state.delay = 2000;
    // The wait is 1000 ms; setting the clock back by 300 after it leaves 300 ms to go. Rounded up
    // that is still second 1, which has been shown already, so only the closing 0 follows.
    host.duringWait = [this] { host.now -= 300; };
    controller->Run(TCaptureKind::Desktop);
    EXPECT_EQ(host.steps.filter("count"), QStringList({"count 1", "count 0"}));

    host.steps.clear();
    host.rolled = true;
    // Long enough to be counted off the screen, so the missing numbers are due to the rolled-up
    // state alone.
    state.delay = 4000;
    controller->Run(TCaptureKind::Window);
    EXPECT_EQ(host.steps.filter("count"), QStringList());
    host.rolled = false;
    // Halved, this is just under the limit: the 1000 ms wait further up was still counted as 1.
    state.delay = 1998;
    host.steps.clear();
    controller->Run(TCaptureKind::Icon);
    EXPECT_EQ(host.steps.filter("count"), QStringList()) << "999 ms: no whole second";
}

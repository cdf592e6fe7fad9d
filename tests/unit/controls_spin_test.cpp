// The spin button: clicks, the held-down repeat and what ends a hold.

#include "support/TestSupport.h"
#include "toolkit/controls/Spin.h"
#include "toolkit/core/Exceptions.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using snap::TSpinButton;

// A timer the test fires by hand; it records every start.
struct TFakeClock {
    std::vector<int> Starts;
    bool Active = false;
    // Not owned: the timer belongs to whoever called the factory, so this is valid only while that
    // button lives.
    snap::ISpinTimer* Timer = nullptr;

    snap::TSpinTimerFactory Factory()
    {
        return [this](QObject*) {
            struct TFake : snap::ISpinTimer {
                TFakeClock* Clock;
                explicit TFake(TFakeClock* c) : Clock(c) {}
                void Start(int ms) override
                {
                    Clock->Starts.push_back(ms);
                    Clock->Active = true;
                }
                // Only the flag changes. A test can still call OnTimeout directly to play a
                // timeout that arrives late.
                void Stop() override { Clock->Active = false; }
            };
            auto t = std::make_unique<TFake>(this);
            // Taken before the move below, which leaves t empty.
            Timer = t.get();
            return std::unique_ptr<snap::ISpinTimer>(std::move(t));
        };
    }
    // The timer runs out; does nothing unless it was running.
    void Elapse()
    {
        if (!Active)
            return;
        // Cleared before the callback, as with a timer that fires once. The callback may call
        // Start to arm the next repeat, and clearing the flag afterwards would wipe that out.
        Active = false;
        Timer->OnTimeout();
    }
};

// Couples a button to the fake clock and counts its clicks. Clock is declared before Spin so that
// it is destroyed after it, because the button's timer writes into the clock.
struct TSpinFixture : ::testing::Test {
    TFakeClock Clock;
    std::unique_ptr<TSpinButton> Spin;
    int Ups = 0, Downs = 0;

    void SetUp() override
    {
        Spin = std::make_unique<TSpinButton>(nullptr, Clock.Factory());
        Spin->OnUpClick = [this] { ++Ups; };
        Spin->OnDownClick = [this] { ++Downs; };
        Spin->resize(16, 40);
        Spin->show();
    }
    QAbstractButton* Arrow(bool up) { return up ? Spin->UpButton() : Spin->DownButton(); }
    void Press(bool up) { QTest::mousePress(Arrow(up), Qt::LeftButton); }
    void Release(bool up) { QTest::mouseRelease(Arrow(up), Qt::LeftButton); }
};

// The press gives click 1 and starts 400 ms. The first Elapse gives click 2 and starts 100 ms, and
// three more bring 5 clicks and four starts of 100.
TEST_F(TSpinFixture, HeldArrowRepeatsAfterTheDelayThenAtTheInterval)
{
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "up" : "down");
        // Both directions run on the same button and clock, so the counts of the first round must
        // go.
        Ups = Downs = 0;
        Clock.Starts.clear();
        int& mine = up ? Ups : Downs;
        const int& other = up ? Downs : Ups;

        Press(up);
        EXPECT_EQ(mine, 1) << "the press itself is a click";
        EXPECT_EQ(Clock.Starts, std::vector<int>{400});
        Clock.Elapse();
        EXPECT_EQ(mine, 2);
        for (int i = 0; i < 3; ++i)
            Clock.Elapse();
        EXPECT_EQ(mine, 5);
        EXPECT_EQ(Clock.Starts, (std::vector<int>{400, 100, 100, 100, 100}));

        Release(up);
        EXPECT_FALSE(Clock.Active);
        // Called directly because Elapse does nothing once the clock is stopped.
        Clock.Timer->OnTimeout(); // a late timeout after the release
        EXPECT_EQ(mine, 5);
        EXPECT_EQ(other, 0);
    }
}

// Each release comes before the clock is made to elapse, so no repeat is added to the clicks.
TEST_F(TSpinFixture, QuickClicksCountOnceEach)
{
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(Spin->UpButton(), Qt::LeftButton);
    QTest::mouseClick(Spin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(Ups, 3);
    EXPECT_EQ(Downs, 1);
    EXPECT_FALSE(Clock.Active);
}

TEST_F(TSpinFixture, ThrowingHandlerEndsTheHold)
{
    // what the delay field does with text that is no number: each click raises
    Spin->OnUpClick = [this] {
        if (++Ups == 2)
            throw snap::EConvertError("'abc' is not a valid integer value");
    };
    Press(true);
    // The press was click 1. This repeat is click 2, whose exception passes through OnTimeout and
    // Elapse to the test.
    EXPECT_THROW(Clock.Elapse(), snap::EConvertError);
    EXPECT_FALSE(Clock.Active) << "no error box after error box while the button is held";
    EXPECT_FALSE(Spin->UpButton()->isDown());
    Release(true);
    EXPECT_EQ(Ups, 2);

    // the next press works as before
    Spin->OnUpClick = [this] { ++Ups; };
    Press(true);
    Clock.Elapse();
    // Two clicks from before, one from the new press and one from its first repeat.
    EXPECT_EQ(Ups, 4);
}

TEST_F(TSpinFixture, HoldEndsWhenTheSpinIsDisabledOrHidden)
{
    Press(true);
    Spin->setEnabled(false);
    EXPECT_FALSE(Clock.Active);
    Clock.Timer->OnTimeout();
    EXPECT_EQ(Ups, 1);

    Spin->setEnabled(true);
    // This press still runs the fixture's handler and counts 1. The handler set next hides the
    // button in the middle of the repeat, so the hold must end although the repeat itself was
    // under way.
    Press(false);
    Spin->OnDownClick = [this] {
        ++Downs;
        Spin->hide(); // e.g. the dialog closed by the handler
    };
    Clock.Elapse();
    EXPECT_EQ(Downs, 2);
    EXPECT_FALSE(Clock.Active);
    EXPECT_FALSE(Spin->DownButton()->isDown());
}

TEST_F(TSpinFixture, WindowTakingTheFocusInsideAHandlerEndsTheHold)
{
    Spin->activateWindow();
    // The button's window must really be active first, or the box would have no focus to take
    // away.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Spin.get()));
    QWidget box;
    bool boxActive = false;
    Spin->OnUpClick = [&] {
        ++Ups;
        // stands in for a modal error box: it takes the focus and is answered
        box.show();
        box.activateWindow();
        boxActive = QTest::qWaitForWindowActive(&box);
        box.hide();
    };
    // The box appears during the press itself, so the hold has to be over before any repeat was
    // due: one click and a stopped clock.
    Press(true);
    ASSERT_TRUE(boxActive);
    EXPECT_EQ(Ups, 1);
    EXPECT_FALSE(Clock.Active);
    EXPECT_FALSE(Spin->UpButton()->isDown());
}

// The keys go to the button as a whole, not to an arrow. Left belongs to neither direction and
// must not count.
TEST_F(TSpinFixture, KeyboardStepsWhenTheSpinHasTheFocus)
{
    QTest::keyClick(Spin.get(), Qt::Key_Up);
    QTest::keyClick(Spin.get(), Qt::Key_Up);
    QTest::keyClick(Spin.get(), Qt::Key_Down);
    QTest::keyClick(Spin.get(), Qt::Key_Left);
    EXPECT_EQ(Ups, 2);
    EXPECT_EQ(Downs, 1);
}

TEST(SpinButton, RealTimerRepeatsAtTheRightIntervals)
{
    TSpinButton spin;
    int ups = 0;
    spin.OnUpClick = [&] { ++ups; };
    spin.resize(16, 40);
    spin.show();
    auto* timer = spin.findChild<QTimer*>("SpinRepeatTimer");
    ASSERT_NE(timer, nullptr);

    QTest::mousePress(spin.UpButton(), Qt::LeftButton);
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 400);
    QSignalSpy fired(timer, &QTimer::timeout);
    // Runs the event loop until the timer fires, and 5000 ms is only the upper limit. Afterwards
    // the timer must be running again with the shorter interval.
    ASSERT_TRUE(fired.wait(5000));
    EXPECT_EQ(ups, 2);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    QTest::mouseRelease(spin.UpButton(), Qt::LeftButton);
    EXPECT_FALSE(timer->isActive());
}

TEST(SpinButton, HintAndNames)
{
    TSpinButton spin;
    spin.SetHint("Delay Time");
    EXPECT_EQ(spin.UpButton()->toolTip(), "Delay Time");
    EXPECT_EQ(spin.DownButton()->statusTip(), "Delay Time");
    // Text before the bar becomes the tooltip and text after it the status tip. A hint without a
    // bar, as above, serves as both.
    spin.SetHint("Step|Step the delay by one");
    EXPECT_EQ(spin.Hint(), "Step|Step the delay by one");
    EXPECT_EQ(spin.toolTip(), "Step");
    EXPECT_EQ(spin.UpButton()->statusTip(), "Step the delay by one");
    EXPECT_EQ(spin.UpButton()->accessibleName(), "Up");
    EXPECT_EQ(spin.DownButton()->accessibleName(), "Down");
    // no handler set: clicks are harmless
    QTest::mouseClick(spin.UpButton(), Qt::LeftButton);
}

} // namespace

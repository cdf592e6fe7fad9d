// The capture overlays: the press/move/release rules, the inverted band, and the three forms on
// a fake screen.

#include "capture/Selection.h"
#include "capture/capture2.h"
#include "capture/capture3.h"
#include "capture/capture4.h"
#include "resources/Cursors.h"
#include "support/FakeServices.h"
#include "support/TestSupport.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/help/HelpContext.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <variant>

using snap::TRect;

namespace {

// The colours are always worked out in RGB32 and converted last. A format with fewer bits rounds
// them, so tests must compare with the converted picture and not with the formula.
QImage Pattern(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255));
    return image.convertToFormat(format);
}

// What the band must look like, worked out apart from the drawing code: every pixel of the
// rectangle's outline whose x + y is even, inverted.
QImage WithBand(QImage image, const TRect& r)
{
    // A band dragged up or left has its sides swapped; sorting them makes {30, 25, 10, 10} the
    // same outline as {10, 10, 30, 25}. Right and bottom are exclusive, so the last column here is
    // 29 and the last row 24.
    const int l = std::min(r.Left, r.Right), rr = std::max(r.Left, r.Right);
    const int t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
    for (int y = t; y < b; ++y)
        for (int x = l; x < rr; ++x) {
            // Each pixel is visited once. In a band one row high the top and bottom edge are the
            // same pixels, and inverting them once per edge would cancel out.
            const bool outline = x == l || x == rr - 1 || y == t || y == b - 1;
            if (!outline || ((x + y) & 1) || !image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            image.setPixelColor(x, y, QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
        }
    return image;
}

// Text for failure messages, in the order left, top, right, bottom.
std::string Show(const TRect& r)
{
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
           std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")";
}

} // namespace

TEST(FocusRect, InvertsTheDottedOutlineOnceAndASecondDrawRestores)
{
    struct Case {
        const char* name;
        TRect rect;
    };
    // The thin cases are those where edges coincide and a pixel could be inverted twice. In the 64
    // x 48 picture the band {50, 40, 90, 99} shows only row 40 from column 50 on and column 50
    // from row 40 down; its other two edges lie outside.
    const Case cases[] = {
        {"ordinary", {10, 10, 30, 25}},
        {"one pixel", {5, 5, 6, 6}},
        {"one row", {5, 5, 20, 6}},
        {"one column", {5, 5, 6, 20}},
        {"two by two", {6, 6, 8, 8}},
        {"two rows", {4, 9, 20, 11}},
        {"three rows, one column", {7, 3, 8, 6}},
        {"empty", {10, 10, 10, 10}},
        {"zero width", {10, 10, 10, 30}},
        {"inverted", {30, 25, 10, 10}},
        {"off the top left", {-5, -7, 10, 12}},
        {"off the bottom right", {50, 40, 90, 99}},
        {"wholly off", {100, 100, 140, 140}},
    };
    // The screen's formats; an 8-bit one with a grey table, where flipping the index bits is
    // exactly the inverted colour.
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys.append(qRgb(i, i, i));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB16,
                                        QImage::Format_RGB888, QImage::Format_Indexed8}) {
        // The grey table is given explicitly, so that index i is the grey i and its flipped bits,
        // 255 - i, are the inverted grey. A table chosen by the conversion wouldn't have that
        // property.
        const QImage original = format == QImage::Format_Indexed8
                                    ? Pattern(64, 48).convertToFormat(format, greys)
                                    : Pattern(64, 48, format);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in format " + std::to_string(int(format)));
            QImage image = original;
            const QList<QRect> edges = snap::InvertFocusRect(image, c.rect);
            // Expected is built from the picture already in the tested format, so its rounding is
            // included. Inverting after the conversion to RGB32 is still exact for 16 bits,
            // because widening fills the low bits with copies of the high ones.
            const QImage expected =
                WithBand(original.convertToFormat(QImage::Format_RGB32), c.rect);
            EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected);
            // The edges handed back cover every changed pixel and stay on the image.
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Compared with the original pixel by pixel, since a caller that repaints just
                    // the returned edges would miss a change outside them.
                    if (image.pixel(x, y) != original.pixel(x, y)) {
                        EXPECT_TRUE(std::any_of(edges.begin(), edges.end(),
                                                [&](const QRect& e) { return e.contains(x, y); }))
                            << x << "," << y;
                    }
                }
            }
            for (const QRect& e : edges)
                EXPECT_TRUE(image.rect().contains(e));
            // Inverting the same rectangle again must undo the first call exactly, in every
            // format; the overlays erase a band by drawing it a second time.
            snap::InvertFocusRect(image, c.rect);
            EXPECT_EQ(image, original);
        }
    }
}

namespace {

// One mouse event fed to a selection class.
struct Press {
    // The button matters for a press, as only the left one starts a selection; the coordinates are
    // in pixels of the screen.
    Qt::MouseButton button;
    int x, y;
};
struct Move {
    int x, y;
};
struct Release {
    // A release carries no position: the selection ends where the last press or move left it.
    Qt::MouseButton button;
};
using Step = std::variant<Press, Move, Release>;

// The steps, then the rectangle and the dragging flag expected after the last of them.
struct SelectionCase {
    const char* name;
    std::vector<Step> steps;
    TRect rect;
    bool dragging;
};

// Feeds the steps and replays the draws on a picture; after every step the picture must be the
// original with exactly the band the selection stands for (or none).
template <class Selection> void RunCase(const SelectionCase& c, bool bandStaysAfterRelease)
{
    SCOPED_TRACE(c.name);
    // The picture is 200 x 160, smaller than some of the rectangles below, so bands running off it
    // are covered as well.
    const QImage original = Pattern(200, 160);
    QImage screen = original;
    Selection s;
    bool released = false;
    for (const Step& step : c.steps) {
        snap::TFocusDraws draws;
        if (auto* p = std::get_if<Press>(&step)) {
            draws = s.Press(p->button, p->x, p->y);
        } else if (auto* m = std::get_if<Move>(&step)) {
            draws = s.Move(m->x, m->y);
        } else {
            draws = s.Release(std::get<Release>(step).button);
            released = true;
        }
        // The selection draws nothing itself but returns the rectangles to invert. A move has to
        // return the old band, which erases it, and the new one. Their order doesn't matter, since
        // inverting twice restores a pixel whatever happens in between.
        for (const TRect& r : draws)
            snap::InvertFocusRect(screen, r);
        // A band is due while dragging. After a release it is due only for a selection that keeps
        // it, and then only if a rectangle was ever set: a release without a press leaves all
        // zeros. An empty rectangle while dragging has no outline, so the picture equals the
        // original.
        const bool banded =
            s.Dragging || (released && bandStaysAfterRelease && s.SelectionRect != TRect{});
        EXPECT_EQ(screen, banded ? WithBand(original, s.SelectionRect) : original)
            << "band wrong for " << Show(s.SelectionRect);
    }
    EXPECT_EQ(s.SelectionRect, c.rect) << Show(s.SelectionRect);
    EXPECT_EQ(s.Dragging, c.dragging);
}

constexpr auto L = Qt::LeftButton;
constexpr auto R = Qt::RightButton;
constexpr auto M = Qt::MiddleButton;

} // namespace

TEST(RectSelection, PressMoveReleaseGiveTheRectangleAsDragged)
{
    // A press puts all four sides on its point, and moves change only Right and Bottom, so
    // dragging up and left gives {150, 120, 20, 10} and not a sorted rectangle. Nothing is clipped
    // either: 260 and 230 stay although the picture ends at 200 and 160. Any button's release ends
    // the drag, but only a left press starts one. In the restart case the first band must be
    // erased by the second press.
    const SelectionCase cases[] = {
        {"drag",
         {Press{L, 100, 100}, Move{150, 120}, Move{300, 200}, Release{L}},
         {100, 100, 300, 200},
         false},
        {"click without moving", {Press{L, 40, 30}, Release{L}}, {40, 30, 40, 30}, false},
        {"bottom right to top left",
         {Press{L, 150, 120}, Move{20, 10}, Release{L}},
         {150, 120, 20, 10},
         false},
        {"right button only", {Press{R, 50, 50}, Move{80, 90}, Release{R}}, {0, 0, 0, 0}, false},
        {"release without any press", {Release{M}}, {0, 0, 0, 0}, false},
        {"other buttons ignored while dragging",
         {Press{L, 10, 10}, Move{30, 20}, Press{R, 90, 90}, Press{M, 70, 70}, Move{40, 35},
          Release{R}},
         {10, 10, 40, 35},
         false},
        {"moving back onto the press point",
         {Press{L, 60, 60}, Move{90, 80}, Move{60, 60}},
         {60, 60, 60, 60},
         true},
        {"crossing the press point",
         {Press{L, 60, 60}, Move{90, 80}, Move{30, 100}, Move{59, 61}},
         {60, 60, 59, 61},
         true},
        {"a second press without a release restarts",
         {Press{L, 10, 10}, Move{50, 50}, Press{L, 100, 100}, Move{120, 130}},
         {100, 100, 120, 130},
         true},
        {"past the screen",
         {Press{L, 190, 150}, Move{260, 230}, Release{L}},
         {190, 150, 260, 230},
         false},
    };
    for (const SelectionCase& c : cases)
        RunCase<snap::TRectSelection>(c, false);
}

TEST(IconSelection, TheSquareFollowsThePointerWhileTheLeftButtonIsHeld)
{
    // The square is 32 x 32 with its top left corner on the pointer: a press at (120, 100) gives
    // {120, 100, 152, 132}. Dragging stays true after the release, unlike the rectangle's. In the
    // last case the squares share many pixels, so one forgotten erase would spoil the picture.
    const SelectionCase cases[] = {
        {"click", {Press{L, 120, 100}, Release{L}}, {120, 100, 152, 132}, true},
        {"drag keeps the last move",
         {Press{L, 10, 10}, Move{40, 50}, Move{60, 70}, Release{L}},
         {60, 70, 92, 102},
         true},
        {"right release without a press",
         {Press{R, 50, 50}, Move{80, 80}, Release{R}},
         {0, 0, 0, 0},
         false},
        {"moves before the press do nothing",
         {Move{30, 30}, Press{L, 5, 6}, Release{R}},
         {5, 6, 37, 38},
         true},
        {"near the edge, not moved back",
         {Press{L, 190, 150}, Release{L}},
         {190, 150, 222, 182},
         true},
        {"other buttons ignored",
         {Press{L, 20, 20}, Press{M, 80, 80}, Move{25, 22}, Release{M}},
         {25, 22, 57, 54},
         true},
        {"overlapping moves",
         {Press{L, 20, 20}, Move{21, 21}, Move{22, 20}},
         {22, 20, 54, 52},
         true},
    };
    // True because this selection leaves its square drawn after the release.
    for (const SelectionCase& c : cases)
        RunCase<snap::TIconSelection>(c, true);

    // The press alone sets the square, and it isn't pulled back at x = 200, the first column past
    // the picture used above.
    snap::TIconSelection s;
    s.Press(L, 200, 150);
    EXPECT_EQ(s.SelectionRect, (TRect{200, 150, 232, 182}));
}

TEST(KeyPointer, ArrowsMoveByDevicePixelsOnTheMonitorsAndSpaceWorksTheButton)
{
    using snap::TKeyAction;
    // With true, the first Space or Enter presses and the next one releases. The default, further
    // down, makes one key a whole click.
    snap::TKeyPointer drag(true);
    drag.Space = snap::TCaptureSpace({QRect(0, 0, 100, 80)});
    drag.Pos = QPoint(5, 5);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        TKeyAction action;
        QPoint pos;
    };
    // Each step starts where the one before ended. An arrow moves 1 pixel, with Shift 10, so from
    // x = 6 a Shift+Left would reach -4 and stops at 0. A further Left can't move and reports
    // None. Arrows also act on auto-repeat, but a repeated Space must not, or holding the key down
    // would release at once.
    const Case steps[] = {
        {Qt::Key_Right, Qt::NoModifier, false, TKeyAction::Move, {6, 5}},
        {Qt::Key_Down, Qt::ShiftModifier, true, TKeyAction::Move, {6, 15}},
        {Qt::Key_Left, Qt::ShiftModifier, false, TKeyAction::Move, {0, 15}}, // stops at the edge
        {Qt::Key_Left, Qt::NoModifier, false, TKeyAction::None, {0, 15}},
        {Qt::Key_Space, Qt::NoModifier, false, TKeyAction::Press, {0, 15}},
        {Qt::Key_Space, Qt::NoModifier, true, TKeyAction::None, {0, 15}}, // a held Space
        {Qt::Key_Down, Qt::ShiftModifier, false, TKeyAction::Move, {0, 25}},
        {Qt::Key_Enter, Qt::NoModifier, false, TKeyAction::Release, {0, 25}},
        {Qt::Key_A, Qt::NoModifier, false, TKeyAction::None, {0, 25}},
        {Qt::Key_Escape, Qt::NoModifier, false, TKeyAction::Cancel, {0, 25}},
    };
    for (const Case& c : steps) {
        const snap::TKeyStep step = drag.Key(c.key, c.modifiers, c.repeat);
        // The actions are compared as int so that a failure prints readable numbers.
        EXPECT_EQ(int(step.Action), int(c.action)) << c.key;
        EXPECT_EQ(step.Pos, c.pos) << c.key;
    }
    // Three steps of 10 would pass both edges. The pointer stops at 99 and 79, the last pixel of
    // the 100 x 80 monitor.
    drag.Pos = QPoint(95, 75);
    for (int i = 0; i < 3; ++i) {
        drag.Key(Qt::Key_Right, Qt::ShiftModifier);
        drag.Key(Qt::Key_Down, Qt::ShiftModifier);
    }
    EXPECT_EQ(drag.Pos, QPoint(99, 79)) << "the last pixel, not past it";

    snap::TKeyPointer click;
    click.Space = drag.Space;
    // Both keys are tried on the same object: a click leaves nothing pressed, so the second is a
    // click again and not a release.
    EXPECT_EQ(int(click.Key(Qt::Key_Space, Qt::NoModifier).Action), int(TKeyAction::Click));
    EXPECT_EQ(int(click.Key(Qt::Key_Return, Qt::NoModifier).Action), int(TKeyAction::Click));
}

namespace {

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The screen must exist before the forms are made. Its size source captures this fixture
        // and reads the fake, so TearDown drops the screen while the fake is still alive.
        screen = std::make_unique<snap::TScreen>();
        fake.image = Pattern(640, 480);
        screen->SetSizeSource([this] { return fake.ScreenSize(); });
    }
    void TearDown() override
    {
        screen.reset();
        snaptest::Pump();
    }

    static void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint p,
                      Qt::MouseButtons held)
    {
        // The event goes straight to the widget and is handled before the call returns, so neither
        // a real pointer nor the window system takes part.
        QMouseEvent e(type, QPointF(p), w.mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    static void Down(QWidget& w, Qt::MouseButton b, QPoint p)
    {
        Mouse(w, QEvent::MouseButtonPress, b, p, b);
    }
    static void To(QWidget& w, QPoint p)
    {
        // A move has no button of its own; the left one is reported as held, as during a drag.
        Mouse(w, QEvent::MouseMove, Qt::NoButton, p, Qt::LeftButton);
    }
    static void Up(QWidget& w, Qt::MouseButton b, QPoint p)
    {
        // No button is held any more once the last one is released.
        Mouse(w, QEvent::MouseButtonRelease, b, p, Qt::NoButton);
    }
    static void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The same sequence Qt sends for a real key stroke. The events are not marked as
        // auto-repeat, so each call counts as a new stroke and a second Space can act as the
        // release.
        for (const QEvent::Type t :
             {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(t, key, mods);
            QCoreApplication::sendEvent(&w, &e);
        }
    }

    // Runs ShowModal while during() drives it from inside its loop; a watchdog ends a form that
    // never closes with -1.
    static int Modal(snap::TOverlayForm& form, const std::function<void()>& during)
    {
        // Queued before ShowModal blocks, and tied to the form, so a watchdog that hasn't fired is
        // dropped when the form is destroyed and can't reach a later one.
        QTimer::singleShot(0, &form, during);
        QTimer::singleShot(5000, &form, [&form] { form.done(-1); });
        return form.ShowModal();
    }

    static QImage Shown(QWidget& w)
    {
        // What the widget paints, as opposed to ScreenCopy(), the picture the form holds. Tests
        // compare one or the other depending on which is in question.
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Must outlive the screen and the forms, which read from it; members are destroyed in reverse
    // order.
    snap::TFakeScreenReader fake;
    std::unique_ptr<snap::TScreen> screen;
};

} // namespace

TEST_F(OverlayTest, EachFormFreezesAndCoversTheWholeScreen)
{
    struct Case {
        const char* name;
        int help;
        std::function<std::unique_ptr<snap::TOverlayForm>()> make;
    };
    // The forms are built by functions so that each is made inside the loop, after the fake has
    // been reset, and its one grab can be counted.
    const Case cases[] = {
        {"Form2", 30, [&] { return std::make_unique<snap::TForm2>(fake); }},
        {"Form3", 40, [&] { return std::make_unique<snap::TForm3>(fake); }},
        {"Form4", 50, [&] { return std::make_unique<snap::TForm4>(fake); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before painted the fake red, and grabs adds up over all forms, so both start
        // afresh.
        fake.image = Pattern(640, 480);
        fake.grabs.clear();
        auto form = c.make();
        // Creation alone reads the screen, once and as a whole; showing the form later must not
        // read it again.
        EXPECT_EQ(fake.grabs, QList<QRect>{QRect(0, 0, 640, 480)});
        EXPECT_EQ(form->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(form->windowTitle(), QString::fromLatin1(c.name));
        EXPECT_EQ(snap::HelpContextOf(form.get()), c.help);
        const Qt::WindowFlags flags = form->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(flags.testFlag(Qt::BypassWindowManagerHint));
        // The form paints every pixel itself, so Qt needn't clear the background first.
        EXPECT_TRUE(form->testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_EQ(form->geometry(), QRect(0, 0, 640, 480));

        // Shown: the copy taken at creation, even after the screen beneath has changed.
        const QImage frozen = fake.image;
        fake.image.fill(Qt::red);
        form->show();
        snaptest::Pump();
        // Checked again after show(), when a window could have been moved or resized.
        EXPECT_EQ(form->geometry(), QRect(0, 0, 640, 480));
        EXPECT_EQ(Shown(*form), frozen);
        form->hide();
    }
}

TEST_F(OverlayTest, ScreenReadFailureEndsCreation)
{
    // Makes the fake's next reading fail. The exception has to leave the constructor before the
    // mouse is grabbed, for a grab left behind would take the input of every other window.
    fake.failWith = QStringLiteral("Cannot read the screen");
    EXPECT_THROW(snap::TForm2 form(fake), snap::Exception);
    EXPECT_THROW(snap::TForm4 form(fake), snap::Exception);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(OverlayTest, RectangleBandFollowsTheDragAndIsGoneBeforeClosing)
{
    snap::TForm2 form(fake);
    const QImage original = fake.image;
    EXPECT_EQ(form.cursor().shape(), Qt::CrossCursor);
    QImage midDrag, afterRelease;
    const int result = Modal(form, [&] {
        // The grabs are there only while the form is shown, so they are checked from inside the
        // modal loop and once more after it.
        EXPECT_EQ(QWidget::mouseGrabber(), &form);
        EXPECT_EQ(QWidget::keyboardGrabber(), &form);
        Down(form, Qt::LeftButton, QPoint(100, 100));
        To(form, QPoint(200, 150));
        To(form, QPoint(300, 200));
        snaptest::Pump();
        midDrag = Shown(form);
        // Ten columns and twenty rows past the last move, on purpose: the selection must end at
        // (300, 200), as the release doesn't move it.
        Up(form, Qt::LeftButton, QPoint(310, 220));
        // Taken before the modal loop ends, which shows that the release itself erased the band
        // and not the closing.
        afterRelease = form.ScreenCopy();
    });
    EXPECT_EQ(result, snap::mrOk);
    EXPECT_EQ(form.SelectionRect, (TRect{100, 100, 300, 200}));
    EXPECT_FALSE(form.Dragging);
    EXPECT_EQ(midDrag, WithBand(original, {100, 100, 300, 200}));
    EXPECT_EQ(afterRelease, original);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST_F(OverlayTest, WhereTheWindowSystemHoldsTheCopyTheBandIsDrawnThereAndNothingIsGrabbed)
{
    struct Case {
        const char* name;
        bool refuses;
    };
    // First the window system keeps the frozen copy and shows it in the overlay's window; then it
    // makes one but the window refuses it. The user must see the same band and get the same
    // rectangle both ways.
    for (const Case c : {Case{"held", false}, Case{"window refuses it", true}}) {
        SCOPED_TRACE(c.name);
        fake.holdsFrozenCopies = true;
        fake.frozenRefuses = c.refuses;
        // The records of the round before would spoil the counts below.
        fake.grabs.clear();
        fake.frozen = {};
        const QImage original = fake.image;
        snap::TForm2 form(fake);
        EXPECT_EQ(fake.frozen.made, 1);
        // Refused, the overlay falls back to a copy of its own, painted.
        EXPECT_EQ(fake.grabs.size(), c.refuses ? 1 : 0);
        EXPECT_EQ(fake.frozen.shownIn, c.refuses ? 0u : std::uintptr_t(form.winId()));
        // This attribute tells Qt that the widget is drawn without its backing store, which is
        // right only while the window system shows the copy. In the fallback the form paints as
        // usual.
        EXPECT_EQ(form.testAttribute(Qt::WA_PaintOnScreen), !c.refuses);
        QImage midDrag;
        const int result = Modal(form, [&] {
            Down(form, Qt::LeftButton, QPoint(100, 100));
            To(form, QPoint(300, 200));
            // Past the screen's edge: the band stops at it, its whole outline on the screen.
            To(form, QPoint(700, 500));
            snaptest::Pump();
            // With a held copy the band is in that copy and not in what the widget paints, so it
            // is read from there.
            midDrag = c.refuses ? Shown(form) : form.ScreenCopy();
            Up(form, Qt::LeftButton, QPoint(700, 500));
        });
        EXPECT_EQ(result, snap::mrOk);
        EXPECT_EQ(form.SelectionRect, (TRect{100, 100, 640, 480}));
        EXPECT_EQ(midDrag, WithBand(original, {100, 100, 640, 480}));
        EXPECT_EQ(form.ScreenCopy(), original) << "the band is gone before closing";
        for (const QRect& r : fake.frozen.inverted)
            EXPECT_TRUE(QRect(0, 0, 640, 480).contains(r)) << r.x() << "," << r.y();
        // After a refusal no inversion may go to the window system's copy, since nobody would see
        // it.
        EXPECT_EQ(fake.frozen.inverted.isEmpty(), c.refuses);
    }
}

TEST_F(OverlayTest, RectangleReleaseOfAnyButtonCloses)
{
    snap::TForm2 form(fake);
    // The right press starts no band, yet its release ends the form with OK. The caller gets an
    // empty rectangle and can't tell this from a cancel by the result alone.
    EXPECT_EQ(Modal(form,
                    [&] {
                        Down(form, Qt::RightButton, QPoint(50, 60));
                        Up(form, Qt::RightButton, QPoint(50, 60));
                    }),
              snap::mrOk);
    EXPECT_EQ(form.SelectionRect, (TRect{0, 0, 0, 0}));
}

TEST_F(OverlayTest, EscapeCancelsEachOverlayAndOtherKeysDoNotEndIt)
{
    // All three are created up front but shown one at a time, so every frozen copy has the same
    // picture as fake.image.
    std::unique_ptr<snap::TOverlayForm> forms[] = {std::make_unique<snap::TForm2>(fake),
                                                   std::make_unique<snap::TForm3>(fake),
                                                   std::make_unique<snap::TForm4>(fake)};
    for (auto& form : forms) {
        SCOPED_TRACE(form->objectName().toStdString());
        bool stillUp = false;
        const int result = Modal(*form, [&] {
            Key(*form, Qt::Key_F4, Qt::AltModifier);
            Key(*form, Qt::Key_A);
            snaptest::Pump();
            // Noted before Escape is sent, because afterwards the form is closed in any case.
            stillUp = form->isVisible();
            Key(*form, Qt::Key_Escape);
        });
        EXPECT_TRUE(stillUp);
        EXPECT_EQ(result, snap::mrCancel);
        EXPECT_EQ(form->ScreenCopy(), fake.image) << "nothing drawn";
    }
}

TEST_F(OverlayTest, KeysMoveThePointerAndWorkTheLeftButtonWithTheMouseRules)
{
    // The band: the first Space presses, the arrows drag, the second Space releases.
    snap::TForm2 area(fake);
    QImage banded;
    EXPECT_EQ(Modal(area,
                    [&] {
                        // The keys take over from where the pointer is, so it is put in place
                        // first; otherwise the result would depend on the machine.
                        QCursor::setPos(area.mapToGlobal(QPoint(50, 60)));
                        Key(area, Qt::Key_Space);
                        for (int i = 0; i < 3; ++i)
                            Key(area, Qt::Key_Right);
                        // From (50, 60): three to the right give 53, ten down give 70 and one up
                        // gives 69. The rectangle is therefore {50, 60, 53, 69}.
                        Key(area, Qt::Key_Down, Qt::ShiftModifier);
                        Key(area, Qt::Key_Up);
                        // Copied before Return, whose release erases the band.
                        banded = area.ScreenCopy();
                        Key(area, Qt::Key_Return);
                    }),
              snap::mrOk);
    EXPECT_EQ(area.SelectionRect, (TRect{50, 60, 53, 69}));
    EXPECT_EQ(banded, WithBand(fake.image, {50, 60, 53, 69}));
    EXPECT_EQ(area.ScreenCopy(), fake.image) << "the band is gone before closing";

    // The square: one Space is a click where the keys put the pointer.
    snap::TForm4 icon(fake);
    EXPECT_EQ(Modal(icon,
                    [&] {
                        QCursor::setPos(icon.mapToGlobal(QPoint(20, 20)));
                        // Ten pixels left of (20, 20), so the square starts at (10, 20) and ends
                        // at (42, 52). A single Space is enough here, being press and release in
                        // one.
                        Key(icon, Qt::Key_Left, Qt::ShiftModifier);
                        Key(icon, Qt::Key_Space);
                    }),
              snap::mrOk);
    EXPECT_EQ(icon.SelectionRect, (TRect{10, 20, 42, 52}));

    snap::TForm3 picker(fake);
    EXPECT_EQ(Modal(picker, [&] { Key(picker, Qt::Key_Enter); }), snap::mrOk);
}

TEST_F(OverlayTest, WindowPickerEndsOnTheReleaseOfAnyButton)
{
    // The picker takes the middle and right button as well as the left; the press is only the
    // first half and must leave the window up.
    for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        snap::TForm3 form(fake);
        EXPECT_EQ(Modal(form,
                        [&] {
                            Down(form, b, QPoint(320, 240));
                            snaptest::Pump();
                            EXPECT_TRUE(form.isVisible()) << "a press alone must not end it";
                            Up(form, b, QPoint(320, 240));
                        }),
                  snap::mrOk)
            << b;
        // Nothing is drawn over the frozen screen.
        EXPECT_EQ(form.ScreenCopy(), fake.image);
    }
}

TEST_F(OverlayTest, IconSquareStaysWhereTheLastMovePutIt)
{
    snap::TForm4 form(fake);
    const QImage original = fake.image;
    EXPECT_EQ(Modal(form,
                    [&] {
                        Down(form, Qt::LeftButton, QPoint(200, 150));
                        To(form, QPoint(210, 160));
                        To(form, QPoint(620, 470));
                        // Released far away at (0, 0), but the square stays at the last move. Its
                        // rectangle keeps 652 and 502 although the screen ends at 640 and 480:
                        // unlike TForm2 this form limits only the drawing.
                        Up(form, Qt::LeftButton, QPoint(0, 0));
                    }),
              snap::mrOk);
    EXPECT_EQ(form.SelectionRect, (TRect{620, 470, 652, 502}));
    EXPECT_TRUE(form.Dragging);
    // The release leaves the square drawn, clipped to the screen.
    EXPECT_EQ(form.ScreenCopy(), WithBand(original, {620, 470, 652, 502}));

    snap::TForm4 click(fake);
    EXPECT_EQ(Modal(click,
                    [&] {
                        Down(click, Qt::LeftButton, QPoint(200, 150));
                        Up(click, Qt::LeftButton, QPoint(200, 150));
                    }),
              snap::mrOk);
    EXPECT_EQ(click.SelectionRect, (TRect{200, 150, 232, 182}));

    // A release with no left press before it still ends with OK, leaving an empty rectangle and
    // Dragging false, which is how it differs from a real choice.
    snap::TForm4 right(fake);
    EXPECT_EQ(Modal(right, [&] { Up(right, Qt::RightButton, QPoint(9, 9)); }), snap::mrOk);
    EXPECT_EQ(right.SelectionRect, (TRect{0, 0, 0, 0}));
    EXPECT_FALSE(right.Dragging);
}

TEST_F(OverlayTest, PickerCursorsAreRegisteredAndTheDefaultComesBack)
{
    struct Case {
        const char* resource;
        int index;
        std::function<std::unique_ptr<snap::TOverlayForm>()> make;
    };
    // The index is the number under which TScreen keeps the cursor; the form for it registers the
    // cursor when it is created.
    const Case cases[] = {
        {"CURSOR_1", -18, [&] { return std::make_unique<snap::TForm3>(fake); }},
        {"CURSOR_2", -19, [&] { return std::make_unique<snap::TForm4>(fake); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        const QImage expected = snap::LoadCursorResource(c.resource).bitmap().toImage();
        // Two null images compare equal, so a resource that failed to load would make every check
        // below pass.
        ASSERT_FALSE(expected.isNull());
        auto sameAsResource = [&](const QCursor& cursor) {
            return cursor.shape() == Qt::BitmapCursor && cursor.hotSpot() == QPoint(0, 0) &&
                   cursor.bitmap().toImage() == expected;
        };
        // Something other than the default, so that finding crDefault after the form is gone
        // proves the form put it back.
        screen->SetCursor(snap::crHourGlass);
        auto form = c.make();
        EXPECT_TRUE(sameAsResource(screen->Cursors(c.index)));
        EXPECT_TRUE(sameAsResource(form->cursor()));

        // Put back on each activation, even if someone replaced it meanwhile.
        screen->SetCursors(c.index, QCursor(Qt::ArrowCursor));
        form->setCursor(Qt::ArrowCursor);
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(form.get(), &activate);
        EXPECT_TRUE(sameAsResource(screen->Cursors(c.index)));
        EXPECT_TRUE(sameAsResource(form->cursor()));

        // Destroying the form resets the screen's current cursor but leaves the table entry in
        // place.
        form.reset();
        EXPECT_EQ(screen->Cursor(), snap::crDefault);
        EXPECT_TRUE(sameAsResource(screen->Cursors(c.index))) << "stays registered";
    }
}

TEST_F(OverlayTest, GrabsAreLetGoWhenTheOverlayGoesAwayWhileShown)
{
    auto form = std::make_unique<snap::TForm2>(fake);
    // Shown without ShowModal, so no modal loop is there to clean up and the destructor has to let
    // go of mouse and keyboard by itself.
    form->show();
    snaptest::Pump();
    EXPECT_EQ(QWidget::mouseGrabber(), form.get());
    EXPECT_EQ(QWidget::keyboardGrabber(), form.get());
    form.reset();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);

    // And when it is closed from outside (the system's close command): not OK.
    snap::TForm3 picker(fake);
    // Closing gives mrNone, different from both mrOk and the mrCancel of Escape, so a caller that
    // acts only on mrOk captures nothing.
    EXPECT_EQ(Modal(picker, [&] { picker.close(); }), snap::mrNone);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

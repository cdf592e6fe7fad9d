// More than one monitor without a window system: which monitors each setting gives, the rules
// at and beyond their edges, the selections across them, the captures the controller makes over
// fake monitors, and the area overlay covering a monitor left of the primary.

#include "capture/CaptureController.h"
#include "capture/CaptureSpace.h"
#include "capture/capture2.h"
#include "capture/capture3.h"
#include "formats/graphics/Bitmap.h"
#include "support/CaptureStateFields.h"
#include "support/FakeServices.h"
#include "support/TestSupport.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <climits>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// A small desk: a 192x108 monitor left of a 256x144 primary, tops level, and a 100x50 one above
// the primary. Between them, areas that no monitor shows.
const QRect kLeft(-192, 0, 192, 108);
const QRect kPrimary(0, 0, 256, 144);
const QRect kAbove(30, -50, 100, 50);
const QList<TMonitor> kDesk = {
    {QStringLiteral("left"), kLeft, false},
    {QStringLiteral("primary"), kPrimary, true},
    {QStringLiteral("above"), kAbove, false},
};

std::string Show(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// Every pixel its own colour, so that a wrong offset shows.
QImage Pattern(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x >> 8) * 16 + (y >> 8)));
    return image;
}

} // namespace

TEST(CaptureSpace, EachSettingTakesItsMonitors)
{
    const struct {
        const char* name;
        TCaptureOn on;
        QPoint pointer;
        QList<QRect> monitors;
    } kCases[] = {
        {"primary, the pointer elsewhere", TCaptureOn::PrimaryMonitor, {-50, 20}, {kPrimary}},
        {"under the pointer, on the left", TCaptureOn::MonitorUnderPointer, {-1, 107}, {kLeft}},
        {"under the pointer, above", TCaptureOn::MonitorUnderPointer, {129, -50}, {kAbove}},
        {"under the pointer, on the primary", TCaptureOn::MonitorUnderPointer, {0, 0}, {kPrimary}},
        {"under the pointer, on no monitor",
         TCaptureOn::MonitorUnderPointer,
         {-1, 108},
         {kPrimary}},
        {"all", TCaptureOn::AllMonitors, {}, {kLeft, kPrimary, kAbove}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TCaptureSpace space = TCaptureSpace::Choose(c.on, kDesk, c.pointer, QSize(9, 9));
        EXPECT_TRUE(space.Limited());
        EXPECT_EQ(space.Monitors(), c.monitors);
    }
    const TCaptureSpace all =
        TCaptureSpace::Choose(TCaptureOn::AllMonitors, kDesk, {}, QSize(9, 9));
    EXPECT_EQ(all.Bounds(), QRect(-192, -50, 448, 194)) << Show(all.Bounds());

    // The primary is the one marked, wherever it stands in the list; without a list, the
    // primary's size at the origin.
    const QList<TMonitor> unmarkedFirst = {{"a", kLeft, false}, {"b", kPrimary, true}};
    EXPECT_EQ(TCaptureSpace::Choose(TCaptureOn::PrimaryMonitor, unmarkedFirst, {}, {}).Monitors(),
              QList<QRect>{kPrimary});
    EXPECT_EQ(TCaptureSpace::Choose(TCaptureOn::AllMonitors, {}, {}, QSize(640, 480)).Monitors(),
              QList<QRect>{QRect(0, 0, 640, 480)});
}

TEST(CaptureSpace, EdgesClampsAndWhatLiesOutside)
{
    const TCaptureSpace space({kLeft, kPrimary});
    const struct {
        QPoint p;
        bool contains;
        QPoint edge;  // where a band's corner stops
        QPoint pixel; // where the icon's corner stops
    } kPoints[] = {
        {{-192, 0}, true, {-192, 0}, {-192, 0}},
        {{-1, 107}, true, {-1, 107}, {-1, 107}},
        {{255, 143}, true, {255, 143}, {255, 143}},
        // Off the right and bottom: the band takes in the last column and row.
        {{400, 300}, false, {256, 144}, {255, 143}},
        // Below the left monitor, beside the primary: the primary's left edge is nearer.
        {{-3, 130}, false, {0, 130}, {0, 130}},
        // Below the left monitor, far from the primary.
        {{-150, 120}, false, {-150, 108}, {-150, 107}},
        {{-500, -20}, false, {-192, 0}, {-192, 0}},
        // Far off: no overflow on the way.
        {{INT_MAX, INT_MIN}, false, {256, 0}, {255, 0}},
    };
    for (const auto& c : kPoints) {
        SCOPED_TRACE(std::to_string(c.p.x()) + "," + std::to_string(c.p.y()));
        EXPECT_EQ(space.Contains(c.p), c.contains);
        EXPECT_EQ(space.ClampToEdge(c.p), c.edge);
        EXPECT_EQ(space.ClampToPixel(c.p), c.pixel);
    }

    // A rectangle across the seam, reaching below the left monitor: only that corner is outside.
    const QRect across(-100, 50, 200, 80);
    int area = 0;
    for (const QRect& r : space.Outside(across)) {
        EXPECT_TRUE(QRect(-100, 108, 100, 22).contains(r)) << Show(r);
        area += r.width() * r.height();
    }
    EXPECT_EQ(area, 100 * 22);
    EXPECT_TRUE(space.Outside(QRect(0, 0, 256, 144)).isEmpty());
    EXPECT_TRUE(TCaptureSpace().Outside(across).isEmpty()) << "no limits: nothing outside";

    // Blacked in every format a screen comes in, the rest untouched.
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_RGB16, QImage::Format_Indexed8}) {
        SCOPED_TRACE(int(format));
        QImage image = Pattern(across.size()).convertToFormat(format);
        if (format == QImage::Format_Indexed8) {
            image.setColorCount(256);
            image.fill(7);
        }
        const QImage before = image;
        space.BlackOutside(image, across);
        int changed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool outside = x < 100 && y >= 58;
                if (format == QImage::Format_Indexed8)
                    changed += image.pixelIndex(x, y) != (outside ? 0 : before.pixelIndex(x, y));
                else
                    changed += image.pixel(x, y) != (outside ? qRgb(0, 0, 0) : before.pixel(x, y));
            }
        EXPECT_EQ(changed, 0);
    }
}

namespace {

constexpr auto L = Qt::LeftButton;
constexpr auto R = Qt::RightButton;

} // namespace

TEST(MonitorSelection, BandsAndSquaresStayOnTheMonitors)
{
    const TCaptureSpace space({kLeft, kPrimary});
    {
        SCOPED_TRACE("a press off the monitors starts nothing; its release does not end");
        TRectSelection s;
        s.Space = space;
        EXPECT_TRUE(s.Press(L, -50, 120).empty());
        EXPECT_FALSE(s.Dragging);
        EXPECT_TRUE(s.Move(10, 10).empty());
        EXPECT_FALSE(s.EndsAt(-50, 120));
        EXPECT_TRUE(s.EndsAt(10, 10));
    }
    {
        SCOPED_TRACE("across the seam into the left monitor, then off the left edge");
        TRectSelection s;
        s.Space = space;
        s.Press(L, 200, 100);
        s.Move(-40, 20);
        EXPECT_EQ(s.SelectionRect, (TRect{200, 100, -40, 20}));
        s.Move(-900, 20);
        EXPECT_EQ(s.SelectionRect, (TRect{200, 100, -192, 20}));
        // Dragged off every monitor the release still ends the drag.
        EXPECT_TRUE(s.EndsAt(-50, 130));
        EXPECT_EQ(s.Release(L), TFocusDraws{s.SelectionRect});
    }
    {
        SCOPED_TRACE("off the primary's bottom right: the band takes in the last pixels");
        TRectSelection s;
        s.Space = space;
        s.Press(L, 100, 100);
        s.Move(1000, 1000);
        EXPECT_EQ(s.SelectionRect, (TRect{100, 100, 256, 144}));
    }
    {
        SCOPED_TRACE("the square's corner stays on a monitor's pixel");
        TIconSelection s;
        s.Space = space;
        EXPECT_TRUE(s.Press(L, -10, 120).empty());
        EXPECT_FALSE(s.EndsAt(-10, 120));
        s.Press(L, -20, 20);
        EXPECT_EQ(s.SelectionRect, (TRect{-20, 20, 12, 52}));
        s.Move(-150, 125);
        EXPECT_EQ(s.SelectionRect, (TRect{-150, 107, -118, 139}));
        EXPECT_TRUE(s.Press(R, 0, 0).empty());
    }
}

namespace {

class TRecordingOverlays : public ISelectionOverlays {
public:
    void Cover(const TCaptureSpace& s) override { covered.append(s); }
    std::optional<TRect> SelectArea() override { return area; }
    std::optional<TRect> SelectIcon() override { return TRect{-40, 100, -8, 132}; }
    bool PickWindow() override { return true; }
    QList<TCaptureSpace> covered;
    std::optional<TRect> area;
};

class TQuietHost : public ICaptureHost, public ICaptureReport, public IClock {
public:
    bool Rolled() override { return false; }
    void LeaveScreen() override {}
    void ComeBack() override {}
    void NewWindow(const QString&) override { window = true; }
    bool HasWindow() override { return window; }
    void Fill(std::unique_ptr<TBitmap> bitmap) override
    {
        picture = bitmap->Image().convertToFormat(QImage::Format_RGB32);
    }
    void RangeToPicture() override {}
    void FitToPicture() override {}
    void SetSizeHint() override {}
    QSize ImageSize() override { return picture.size(); }
    void Centre() override {}
    void CloseWindow() override { window = false; }
    void DropEmptyWindow() override { window = false; }
    void BadSelection() override { ++bad; }
    void PictureSize(int, int) override {}
    std::uint32_t Tick() override { return now; }
    void WaitForEvents(std::uint32_t ms) override { now += ms; }
    bool window = false;
    QImage picture;
    int bad = 0;
    std::uint32_t now = 0;
};

class MonitorCaptures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake screen shows the whole desk; its top-left lies at the desk's.
        fakes.screen->origin = QPoint(-192, -50);
        fakes.screen->image = Pattern(QSize(448, 194));
        fakes.screen->primary = kPrimary.size();
        fakes.monitors->monitors = kDesk;
        controller =
            std::make_unique<TCaptureController>(fakes.services, host, host, host, overlays, state);
    }
    // What the desk shows at x, y: the pattern on a monitor, black elsewhere.
    QRgb At(int x, int y, const QList<QRect>& shown) const
    {
        for (const QRect& m : shown)
            if (m.contains(x, y))
                return fakes.screen->image.pixel(x + 192, y + 50);
        return qRgb(0, 0, 0);
    }
    int Wrong(const QRect& r, const QList<QRect>& shown) const
    {
        EXPECT_EQ(host.picture.size(), r.size());
        if (host.picture.size() != r.size())
            return -1;
        int wrong = 0;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                wrong += host.picture.pixel(x, y) != At(r.x() + x, r.y() + y, shown);
        return wrong;
    }

    TFakeServices fakes;
    TQuietHost host;
    TRecordingOverlays overlays;
    snaptest::TCaptureStateFields state;
    std::unique_ptr<TCaptureController> controller;
};

} // namespace

TEST_F(MonitorCaptures, DesktopOnEachSettingIsItsMonitorsWithBlackWhereNoneIs)
{
    const struct {
        const char* name;
        TCaptureOn on;
        QPoint pointer;
        QRect grabbed;
        QList<QRect> shown;
    } kCases[] = {
        {"primary", TCaptureOn::PrimaryMonitor, {-10, 10}, kPrimary, {kPrimary}},
        {"under the pointer", TCaptureOn::MonitorUnderPointer, {-10, 10}, kLeft, {kLeft}},
        {"all", TCaptureOn::AllMonitors, {}, QRect(-192, -50, 448, 194), {kLeft, kPrimary, kAbove}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        state.on = c.on;
        fakes.locator->cursor = c.pointer;
        controller->Run(TCaptureKind::Desktop);
        EXPECT_EQ(fakes.screen->grabs.last(), c.grabbed) << Show(fakes.screen->grabs.last());
        EXPECT_EQ(fakes.screen->prepared.last().first, c.grabbed) << "announced in the wait";
        EXPECT_EQ(Wrong(c.grabbed, c.shown), 0);
    }
}

TEST_F(MonitorCaptures, ThePrimaryAloneAsksForNoMonitors)
{
    for (const TCaptureKind kind : {TCaptureKind::Desktop, TCaptureKind::Window}) {
        controller->Run(kind);
        EXPECT_EQ(fakes.monitors->reads, 0);
    }
    ASSERT_FALSE(overlays.covered.isEmpty());
    EXPECT_EQ(overlays.covered.last().Monitors(), QList<QRect>{kPrimary});
}

TEST_F(MonitorCaptures, OverlaysCoverTheChosenMonitorsAndGrabsAreBlackBetweenThem)
{
    state.on = TCaptureOn::AllMonitors;
    // Across the seam, reaching below the left monitor.
    overlays.area = TRect{-100, 50, 100, 130};
    controller->Run(TCaptureKind::Area);
    ASSERT_EQ(overlays.covered.size(), 1);
    EXPECT_EQ(overlays.covered[0].Bounds(), QRect(-192, -50, 448, 194));
    EXPECT_EQ(Wrong(QRect(-100, 50, 200, 80), {kLeft, kPrimary, kAbove}), 0);

    // The icon square on the left monitor.
    controller->Run(TCaptureKind::Icon);
    EXPECT_EQ(Wrong(QRect(-40, 100, 32, 32), {kLeft, kPrimary, kAbove}), 0);

    // A window reaching from the left monitor over the primary; under the pointer's setting the
    // left monitor alone is shown.
    state.on = TCaptureOn::MonitorUnderPointer;
    fakes.locator->windows.insert(5, QRect(-60, 10, 120, 40));
    fakes.locator->cursor = QPoint(-30, 20);
    controller->Run(TCaptureKind::Window);
    EXPECT_EQ(overlays.covered.last().Monitors(), QList<QRect>{kLeft});
    EXPECT_EQ(Wrong(QRect(-60, 10, 120, 40), {kLeft}), 0);
    EXPECT_EQ(host.bad, 0);
}

namespace {

class MonitorOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_unique<TScreen>();
        fake.origin = QPoint(-192, 0);
        fake.image = Pattern(QSize(448, 144));
        fake.primary = kPrimary.size();
        screen->SetSizeSource([this] { return fake.ScreenSize(); });
    }
    void TearDown() override
    {
        screen.reset();
        snaptest::Pump();
    }
    static void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint p)
    {
        QMouseEvent e(type, QPointF(p), w.mapToGlobal(QPointF(p)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    static int Modal(TOverlayForm& form, const std::function<void()>& during)
    {
        QTimer::singleShot(0, &form, during);
        QTimer::singleShot(5000, &form, [&form] { form.done(-1); });
        return form.ShowModal();
    }
    TFakeScreenReader fake;
    std::unique_ptr<TScreen> screen;
};

} // namespace

TEST_F(MonitorOverlay, TheAreaOverlayCoversTheLeftMonitorAndSelectsInScreenCoordinates)
{
    const TCaptureSpace space({kLeft, kPrimary});
    TForm2 form(fake, space);
    // The whole desk frozen, its top-left at the left monitor's.
    EXPECT_EQ(fake.grabs, QList<QRect>{QRect(-192, 0, 448, 144)});
    EXPECT_EQ(form.ScreenCopy(), fake.image);
    EXPECT_EQ(form.size(), QSize(448, 144));
    bool stayedUp = false;
    const int result = Modal(form, [&] {
        // Below the left monitor: no band, and the release does not end the overlay.
        Mouse(form, QEvent::MouseButtonPress, L, QPoint(100, 120));
        Mouse(form, QEvent::MouseButtonRelease, L, QPoint(100, 120));
        snaptest::Pump();
        stayedUp = form.isVisible() && form.ScreenCopy() == fake.image;
        // From the primary over the seam to the left monitor.
        Mouse(form, QEvent::MouseButtonPress, L, QPoint(292, 100));
        Mouse(form, QEvent::MouseMove, Qt::NoButton, QPoint(152, 20));
        Mouse(form, QEvent::MouseButtonRelease, L, QPoint(152, 20));
    });
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form.SelectionRect, (TRect{100, 100, -40, 20}));
}

TEST_F(MonitorOverlay, TheWindowPickerEndsOnlyOnAMonitor)
{
    TForm3 form(fake, TCaptureSpace({kLeft, kPrimary}));
    bool stayedUp = false;
    const int result = Modal(form, [&] {
        Mouse(form, QEvent::MouseButtonRelease, R, QPoint(150, 130)); // below the left monitor
        snaptest::Pump();
        stayedUp = form.isVisible();
        Mouse(form, QEvent::MouseButtonRelease, R, QPoint(150, 100));
    });
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(result, mrOk);
}

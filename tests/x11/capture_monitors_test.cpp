// The captures on one X screen split into two RandR monitors (scripts/run-x11-tests.sh runs this
// with a 1920x1080 monitor left of a primary 2560x1440, then the other way round), driven by the
// hot keys and xdotool as a user would: Capture Desktop on each setting equals the matching crop
// of `xwd -root` (ImageMagick's compare, AE 0), an area across the seam is exact, a window on the
// left monitor is picked, and with the primary alone a drag onto the other monitor stops at the
// primary's edge.

#include "X11TestSupport.h"
#include "support/ImageWindows.h"

#include "capture/IDlgUt.h"
#include "capture/Selection.h"
#include "capture/capture2.h"
#include "formats/graphics/Bitmap.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/X11Services.h"
#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QRegion>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// The monitors as `xrandr --listmonitors` lists them, on the root.
struct TDesk {
    QRect primary;
    QRect other;
    // The one further left, whichever is primary.
    QRect Left() const { return primary.x() < other.x() ? primary : other; }
    QRect Right() const { return primary.x() < other.x() ? other : primary; }
    // On the root, a point given from the primary's top-left.
    QPoint Root(const QPoint& p) const { return p + primary.topLeft(); }
    QRect Relative(const QRect& r) const { return r.translated(-primary.topLeft()); }
};

TDesk ReadDesk()
{
    TDesk desk;
    const QString out = x11test::Run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    static const QRegularExpression line(
        QStringLiteral(R"(^\s*\d+:\s+\+?(\*?)\S+\s+(\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+))"),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                      m.captured(3).toInt());
        (m.captured(1) == QLatin1String("*") ? desk.primary : desk.other) = r;
    }
    return desk;
}

QString Xdo(const QStringList& args)
{
    return x11test::Run(QStringLiteral("xdotool"), args);
}
QString N(int v)
{
    return QString::number(v);
}

// Solid blocks of other programs, one across the seam and one on each monitor, so that a wrong
// offset or a monitor left out shows.
class TBlocks {
public:
    explicit TBlocks(const TDesk& desk)
    {
        // A desktop of its own colour, so that the black where no monitor is shows.
        other_.SetRootColour(0x808040);
        const int seam = desk.Left().right() + 1;
        Add(QRect(seam - 150, 850, 300, 300), 0xd02020);
        Add(QRect(desk.Left().x() + 40, 60, 200, 120), 0x20d020);
        Add(QRect(desk.Right().x() + 300, 900, 500, 400), 0x2020d0);
        other_.Sync();
    }
    ~TBlocks() { other_.SetRootColour(0); }
    TBlocks(const TBlocks&) = delete;
    TBlocks& operator=(const TBlocks&) = delete;
    xcb_window_t Window(int i) const { return windows_[i]; }
    QRect Rect(int i) const { return rects_[i]; }
    x11test::TOtherClient& Other() { return other_; }

private:
    void Add(const QRect& r, std::uint32_t colour)
    {
        const xcb_window_t w = xcb_generate_id(other_.Connection());
        const std::uint32_t values[] = {colour, 1};
        xcb_create_window(other_.Connection(), XCB_COPY_FROM_PARENT, w, other_.Root(),
                          std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                          std::uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(other_.Connection(), w);
        windows_.append(w);
        rects_.append(r);
    }
    x11test::TOtherClient other_;
    QList<xcb_window_t> windows_;
    QList<QRect> rects_;
};

// The start-up wait behind the splash passes at once; the captures' delays stay real.
class TQuickStart : public IClock {
public:
    std::uint32_t Tick() override { return now_; }
    void WaitForEvents(std::uint32_t ms) override
    {
        now_ += ms;
        QCoreApplication::processEvents();
    }

private:
    std::uint32_t now_ = 0;
};

// The real main window with the X11 services on a temporary program folder.
class CaptureMonitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk = ReadDesk();
        if (desk.primary.isEmpty() || desk.other.isEmpty())
            GTEST_SKIP() << "needs a screen split into two monitors (scripts/run-x11-tests.sh)";
        for (const char* tool : {"xdotool", "xwd", "convert", "compare"})
            if (!x11test::HaveTool(QLatin1String(tool)))
                GTEST_SKIP() << tool << " is not installed";
        app = std::make_unique<TApplication>();
        screen = std::make_unique<TScreen>();
        app->Title = "Snapholme";
        app->SetExeName(folder.path() + "/snapholme32");
        WriteIni("Primary Monitor");
        TMessageSeam::Install();
        info = std::make_unique<TInfoDlg>();
        app->SetClock(std::make_unique<TQuickStart>());
        form = std::make_unique<TMainForm>(MakeX11Services());
        app->SetClock(nullptr);
        TMainDialogs dialogs;
        dialogs.InfoDlg = info.get();
        form->HandOver(dialogs);
        form->show();
        ASSERT_TRUE(x11test::WaitUntil([&] { return Viewable(); }));
        // Out of the blocks' way, on the primary.
        form->move(desk.Right().x() - desk.primary.x() + 900, 100);
        form->activateWindow();
        ASSERT_TRUE(x11test::WaitUntil([&] { return form->isActiveWindow(); }));
    }
    void TearDown() override
    {
        form.reset();
        info.reset();
        TMessageSeam::Remove();
        screen.reset();
        app.reset();
    }
    void WriteIni(const char* captureOn)
    {
        QFile ini(folder.path() + "/Snapholme.Ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Program Options]\nDelay Time=400\nFile Directory=/tmp\n"
                             "[Capture Options]\nCapture On=") +
                  captureOn + "\n");
    }
    bool Viewable()
    {
        x11test::TOtherClient x;
        auto* a = xcb_get_window_attributes_reply(
            x.Connection(), xcb_get_window_attributes(x.Connection(), xcb_window_t(form->winId())),
            nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
    // Presses a hot key; once the program has left the screen the screen is written to
    // `shot` by xwd, and once an overlay is up onOverlay plays the mouse. True once the
    // capture has made its window (or, with none expected, the program is back).
    bool HotKey(const char* key, const std::function<void(QWidget*)>& onOverlay = {})
    {
        const int before = form->MDIChildCount();
        bool shot = false;
        bool played = false;
        QTimer player;
        QObject::connect(&player, &QTimer::timeout, [&] {
            if (!shot && !Viewable()) {
                shot = true;
                QProcess xwd;
                xwd.start(QStringLiteral("xwd"),
                          {QStringLiteral("-root"), QStringLiteral("-silent"),
                           QStringLiteral("-out"), Shot()});
                EXPECT_TRUE(xwd.waitForFinished(60000) && xwd.exitCode() == 0)
                    << "xwd: " << xwd.readAllStandardError().toStdString();
            }
            QWidget* overlay = QApplication::activeModalWidget();
            if (!onOverlay || played || !overlay || !overlay->objectName().startsWith("Form"))
                return;
            played = true;
            // Until the overlay holds the pointer and shows the frozen screen.
            ASSERT_TRUE(x11test::WaitUntil([&] { return QWidget::mouseGrabber() == overlay; }));
            onOverlay(overlay);
        });
        player.start(10);
        // An overlay still up long after the mouse was played has missed it: closed, so that the
        // checks say what went wrong.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (auto* overlay = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                overlay->done(-1);
        });
        watchdog.start(12000);
        Xdo({"key", key});
        const bool done = x11test::WaitUntil(
            [&] {
                // Its window, or the refusal of its selection that closed it.
                const bool ended =
                    form->MDIChildCount() > before || !TMessageSeam::Shown().isEmpty();
                return Viewable() && ended && shot;
            },
            15000);
        // The window is filled once the program is back.
        x11test::WaitUntil([&] { return !Captured().isNull(); }, 2000);
        return done;
    }
    QString Shot() const { return folder.path() + "/root.xwd"; }
    QImage Captured() const
    {
        TMDIChild* c = snaptest::NewestImageWindow(*form);
        const auto* b = c ? dynamic_cast<const TBitmap*>(c->Image1->Picture().Graphic()) : nullptr;
        return b ? b->Image().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // ImageMagick's absolute error between the capture and the crop of the screen written by
    // xwd at root rectangle r, black where none of shown (root rectangles) is.
    int AbsoluteError(const QRect& r, const QList<QRect>& shown)
    {
        const QString crop = folder.path() + "/crop.png";
        const QString captured = folder.path() + "/captured.png";
        QProcess convert;
        convert.start(
            QStringLiteral("convert"),
            {Shot(), QStringLiteral("-crop"),
             QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
             QStringLiteral("+repage"), crop});
        convert.waitForFinished(60000);
        EXPECT_EQ(convert.exitCode(), 0)
            << "convert could not crop the screen: " << convert.readAllStandardError().toStdString()
            << " (the screen's file has " << QFile(Shot()).size() << " bytes)";
        QImage expected(crop);
        expected = expected.convertToFormat(QImage::Format_RGB32);
        QRegion outside(r);
        for (const QRect& m : shown)
            outside -= m;
        for (const QRect& piece : outside)
            for (int y = piece.top(); y <= piece.bottom(); ++y)
                for (int x = piece.left(); x <= piece.right(); ++x)
                    expected.setPixel(x - r.x(), y - r.y(), qRgb(0, 0, 0));
        expected.save(crop);
        const QImage picture = Captured();
        EXPECT_EQ(picture.size(), r.size());
        picture.save(captured);
        QProcess compare;
        compare.start(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("AE"),
                                                  captured, crop, QStringLiteral("null:")});
        compare.waitForFinished(30000);
        bool ok = false;
        const int ae = QString::fromLocal8Bit(compare.readAllStandardError()).trimmed().toInt(&ok);
        return ok ? ae : -1;
    }

    TDesk desk;
    QTemporaryDir folder;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TScreen> screen;
    std::unique_ptr<TInfoDlg> info;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(CaptureMonitors, DesktopOnEachSettingIsTheScreensCrop)
{
    TBlocks blocks(desk);
    const struct {
        const char* captureOn;
        QPoint pointer; // on the root
        QRect grabbed;
        QList<QRect> shown;
    } kCases[] = {
        {"Primary Monitor", desk.other.center(), desk.primary, {desk.primary}},
        {"Monitor Under Pointer", desk.other.center(), desk.other, {desk.other}},
        {"Monitor Under Pointer", desk.primary.topLeft(), desk.primary, {desk.primary}},
        {"All Monitors",
         desk.other.center(),
         desk.primary.united(desk.other),
         {desk.primary, desk.other}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.captureOn);
        WriteIni(c.captureOn);
        Xdo({"mousemove", N(c.pointer.x()), N(c.pointer.y())});
        ASSERT_TRUE(HotKey("F7"));
        EXPECT_EQ(Captured().size(), c.grabbed.size());
        EXPECT_EQ(AbsoluteError(c.grabbed, c.shown), 0);
    }
}

TEST_F(CaptureMonitors, AllMonitorsTheOverlayCoversBothAndAnAreaAcrossTheSeamIsExact)
{
    TBlocks blocks(desk);
    WriteIni("All Monitors");
    const QRect all = desk.primary.united(desk.other);
    const int seam = desk.Left().right() + 1;
    // On the root, from the left monitor to the right one; where the left is the lower, the
    // rectangle reaches below it, where no monitor is.
    const int bottom = std::min(1200, desk.Right().bottom() - 30);
    const QRect dragged(QPoint(seam - 230, 900), QPoint(seam + 229, bottom - 1));
    QRect overlayOnRoot;
    bool bandOnTheLeft = false;
    ASSERT_TRUE(HotKey("F8", [&](QWidget* overlay) {
        overlayOnRoot = x11test::FrameGeometry(overlay->winId());
        Xdo({"mousemove", N(dragged.left()), N(dragged.top()), "mousedown", "1"});
        Xdo({"mousemove", N(dragged.right() + 1), N(dragged.bottom() + 1)});
        // The band is on the screen on the left monitor too: one of two pixels down its left
        // edge is inverted.
        const QRgb inverted = qRgb(0x7f, 0x7f, 0xbf);
        TX11ScreenReader reader;
        bandOnTheLeft = x11test::WaitUntil([&] {
            const QImage edge =
                reader.Grab(QRect(desk.Relative(dragged).topLeft() + QPoint(0, 10), QSize(1, 2)));
            return edge.pixel(0, 0) == inverted || edge.pixel(0, 1) == inverted;
        });
        Xdo({"mouseup", "1"});
    }));
    EXPECT_EQ(overlayOnRoot, all) << "the overlay covers both monitors";
    EXPECT_TRUE(bandOnTheLeft);
    EXPECT_EQ(AbsoluteError(dragged, {desk.primary, desk.other}), 0);
    EXPECT_TRUE(TMessageSeam::Shown().isEmpty());
}

TEST_F(CaptureMonitors, AWindowOnTheLeftMonitorIsPicked)
{
    TBlocks blocks(desk);
    WriteIni("All Monitors");
    const QRect block = blocks.Rect(1);
    ASSERT_TRUE(desk.Left().contains(block));
    ASSERT_TRUE(HotKey("F9", [&](QWidget*) {
        Xdo({"mousemove", N(block.center().x()), N(block.center().y()), "click", "1"});
    }));
    const QImage picture = Captured();
    ASSERT_EQ(picture.size(), block.size());
    EXPECT_EQ(AbsoluteError(block, {desk.primary, desk.other}), 0);
    EXPECT_EQ(picture.pixel(5, 5), qRgb(0x20, 0xd0, 0x20));
}

TEST_F(CaptureMonitors, WithThePrimaryAloneADragOntoTheOtherMonitorStopsAtThePrimarysEdge)
{
    TBlocks blocks(desk);
    WriteIni("Primary Monitor");
    // Pressed on the primary 100 pixels from the edge the other monitor adjoins, dragged onto the
    // middle of the other monitor: the band's corner stays on the primary's edge.
    const bool otherRight = desk.other.x() > desk.primary.x();
    const int edge = otherRight ? desk.primary.right() + 1 : desk.primary.left();
    const QPoint press(otherRight ? edge - 100 : edge + 100, 300);
    const QPoint beside = desk.other.center();
    QRect overlayOnRoot;
    bool stopped = false;
    ASSERT_TRUE(HotKey("F8", [&](QWidget* overlay) {
        overlayOnRoot = x11test::FrameGeometry(overlay->winId());
        auto* form2 = static_cast<TForm2*>(overlay);
        Xdo({"mousemove", N(press.x()), N(press.y()), "mousedown", "1"});
        Xdo({"mousemove", N(beside.x()), N(beside.y())});
        const TRect expected{press.x() - desk.primary.x(), press.y(), edge - desk.primary.x(),
                             beside.y()};
        stopped = x11test::WaitUntil([&] { return form2->SelectionRect == expected; });
        Xdo({"mouseup", "1"});
    }));
    EXPECT_EQ(overlayOnRoot, desk.primary) << "the overlay covers the primary alone";
    EXPECT_TRUE(stopped) << "the band's corner is not on the primary's edge";
    if (otherRight) {
        const QRect selected(press, QPoint(edge - 1, beside.y() - 1));
        EXPECT_EQ(AbsoluteError(selected, {desk.primary}), 0);
        EXPECT_TRUE(TMessageSeam::Shown().isEmpty());
    } else {
        // Dragged to the left: the rectangle is inverted, as any drag up or to the left.
        ASSERT_EQ(TMessageSeam::Shown().size(), 1);
        EXPECT_EQ(TMessageSeam::Shown()[0].Text, "Error selecting rectangle, try again!");
    }
}

TEST_F(CaptureMonitors, TheMonitorsServiceListsWhatXrandrLists)
{
    TX11Monitors monitors;
    const QList<TMonitor> list = monitors.Monitors();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].Primary);
    EXPECT_EQ(list[0].Geometry, QRect(QPoint(0, 0), desk.primary.size()));
    EXPECT_EQ(list[1].Geometry, desk.Relative(desk.other));
    EXPECT_FALSE(list[1].Primary);
}

// Capture Window or Control inside other programs, through the accessibility bus: a GTK3 and a
// Qt program of the test tree, each with one flat button of its own colour. Run under Xvfb,
// openbox and a session bus of the test script's own (label x11a11y).

#include "MainWindowX11Fixture.h"

#include "formats/graphics/Bitmap.h"
#include "platform/x11/X11WindowLocator.h"
#include "toolkit/forms/Image.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace snap;

namespace {

// Where the programs put their button inside the client window, in their own pixels.
const QRect kButton(40, 30, 120, 50);

void Xdo(const QStringList& args)
{
    x11test::Run("xdotool", args);
}

// Another program's window, started for one test and ended with it.
class TProgram {
public:
    // kind: "gtk" or "qt"; scale: the toolkit's scale factor (1 or 2).
    TProgram(const QString& kind, const QString& title, QPoint at, int scale = 1)
        : title_(title), scale_(scale)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        QStringList args{title, QString::number(at.x()), QString::number(at.y())};
        QString program;
        if (kind == "gtk") {
            program = "/usr/bin/python3";
            args.prepend(SNAP_SOURCE_DIR "/tests/apps/gtk_button_window.py");
            env.insert("GDK_SCALE", QString::number(scale));
            env.insert("GDK_BACKEND", "x11");
        } else if (kind == "qt") {
            program = SNAP_BINARY_DIR "/tests/qt_button_window";
            // Qt joins the bus only when asked (Qt 6 needs the second switch).
            env.insert("QT_ACCESSIBILITY", "1");
            env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
            env.insert("QT_SCALE_FACTOR", QString::number(scale));
        } else { // an Xt program: exposes nothing
            program = "xlogo";
            args = {"-title", title, "-geometry", QString("200x150+%1+%2").arg(at.x()).arg(at.y())};
        }
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, args);
        x11test::WaitUntil(
            [&] {
                window_ = x11test::Run("xdotool",
                                       {"search", "--onlyvisible", "--name", "^" + title_ + "$"})
                              .section('\n', 0, 0)
                              .toULong();
                return window_ != 0;
            },
            10000);
        // Up once its button shows where it belongs (an Xt program has none: mapped is up).
        const QRgb colour = kind == "gtk" ? qRgb(0xc0, 0x00, 0xc0) : qRgb(0x00, 0xc0, 0xc0);
        if (window_ != 0 && kind != "xt") {
            EXPECT_TRUE(x11test::WaitFor([&] { return other_.Shows(Button(scale_), colour); },
                                         "the program's button on the screen", 10000));
        }
    }
    ~TProgram()
    {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(pid_t(process_.processId()), SIGCONT);
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    unsigned long Window() const { return window_; }
    qint64 Pid() const { return process_.processId(); }
    // The client window on the screen.
    QRect Client() const { return x11test::WindowInfoGeometry(window_, false); }
    // The window with its frame, as the X window tree gives it.
    QRect Frame() const { return TX11WindowLocator().GetWindowRect(window_); }
    QRect Button(int scale = 1) const
    {
        return QRect(Client().topLeft() + kButton.topLeft() * scale, kButton.size() * scale);
    }

private:
    QString title_;
    int scale_ = 1;
    QProcess process_;
    unsigned long window_ = 0;
    mutable x11test::TOtherClient other_;
};

// Waits until the program's button is known on the bus (programs register a while after they
// map their window); false when it never is.
bool ControlShows(TX11WindowLocator& locator, const QPoint& p)
{
    return x11test::WaitUntil(
        [&] {
            const std::uintptr_t w = locator.WindowFromPoint(p);
            return (w & (TX11WindowLocator::WidgetTag | TX11WindowLocator::AccessibleTag)) ==
                   TX11WindowLocator::AccessibleTag;
        },
        10000);
}

struct TPickCase {
    const char* name;
    const char* kind;
    int scale;
    QRgb colour;
};

class CaptureA11y : public x11test::TMainWindowTest,
                    public ::testing::WithParamInterface<TPickCase> {
protected:
    void BeforeCreate() override
    {
        QFile ini(folder.path() + "/Snapholme.Ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Program Options]\nDelay Time=200\nFile Directory=/tmp\n");
    }
    void SetUp() override
    {
        if (!x11test::HaveTool("xdotool") ||
            qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs xdotool and the session bus of scripts/run-x11-tests.sh";
        TMainWindowTest::SetUp();
        ASSERT_TRUE(MoveFrame({900, 700})); // out of the programs' way
    }
    // Presses F9, clicks at p once the picker is up, and waits for the capture's window.
    ::testing::AssertionResult Pick(const QPoint& p)
    {
        return CaptureByHotKey("F9", [p] {
            Xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        });
    }
    QImage Captured() const
    {
        TMDIChild* c = snaptest::NewestImageWindow(*form);
        const auto* b = c ? dynamic_cast<const TBitmap*>(c->Image1->Picture().Graphic()) : nullptr;
        return b ? b->Image().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    static int PixelsNot(const QImage& img, QRgb colour)
    {
        int wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                wrong += img.pixel(x, y) != colour;
        return wrong;
    }
    TX11WindowLocator locator;
};

} // namespace

TEST_P(CaptureA11y, AButtonPickedWithTheMouseIsCapturedExactly)
{
    const TPickCase c = GetParam();
    TProgram program(c.kind, QString("a11y-%1").arg(c.name), {100, 100}, c.scale);
    ASSERT_NE(program.Window(), 0u);
    const QRect button = program.Button(c.scale);
    ASSERT_TRUE(ControlShows(locator, button.center())) << "the button never showed on the bus";

    ASSERT_TRUE(Pick(button.center()));
    const QImage img = Captured();
    ASSERT_EQ(img.size(), button.size());
    EXPECT_EQ(PixelsNot(img, c.colour), 0);
    EXPECT_EQ(info->edWidth->text(), QString::number(button.width()));

    // Beside the button, on the window itself: the window with its frame, as before.
    ASSERT_TRUE(Pick(program.Client().topLeft() + QPoint(250, 150) * c.scale));
    EXPECT_EQ(Captured().size(), program.Frame().size());
}

INSTANTIATE_TEST_SUITE_P(Programs, CaptureA11y,
                         ::testing::Values(TPickCase{"gtk", "gtk", 1, qRgb(0xc0, 0x00, 0xc0)},
                                           TPickCase{"gtk2x", "gtk", 2, qRgb(0xc0, 0x00, 0xc0)},
                                           TPickCase{"qt", "qt", 1, qRgb(0x00, 0xc0, 0xc0)},
                                           TPickCase{"qt2x", "qt", 2, qRgb(0x00, 0xc0, 0xc0)}),
                         [](const auto& row) { return std::string(row.param.name); });

class LocatorA11y : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!x11test::HaveTool("xdotool") ||
            qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs xdotool and the session bus of scripts/run-x11-tests.sh";
    }
    // The rectangle of what the pointer, moved to p, is on.
    QRect At(const QPoint& p)
    {
        Xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
        return locator.GetWindowRect(locator.WindowFromPoint(locator.CursorPos()));
    }
    TX11WindowLocator locator;
};

TEST_F(LocatorA11y, AnXtProgramStillGivesItsXWindow)
{
    TProgram gtk("gtk", "a11y-beside", {100, 100}); // the bus has something to say elsewhere
    TProgram xt("xt", "a11y-xlogo", {600, 100});
    ASSERT_NE(xt.Window(), 0u);
    ASSERT_TRUE(ControlShows(locator, gtk.Button().center()));
    // Its drawing is an X window of its own, filling the client: that window, as before.
    EXPECT_EQ(At(xt.Client().center()), xt.Client());
}

TEST_F(LocatorA11y, ALabelInsideAListItemGivesTheWholeList)
{
    TProgram gtk("gtk", "a11y-list", {100, 100});
    const QRect list(gtk.Client().topLeft() + QPoint(180, 30), QSize(100, 40));
    ASSERT_TRUE(ControlShows(locator, gtk.Button().center()));
    EXPECT_EQ(At(list.topLeft() + QPoint(50, 10)), list); // on the row's text
}

TEST_F(LocatorA11y, AControlUnderAnotherProgramsWindowIsNotPicked)
{
    TProgram gtk("gtk", "a11y-covered", {100, 100});
    const QPoint point = gtk.Button().center();
    ASSERT_TRUE(ControlShows(locator, point));
    // The Qt window comes on top with its background (not its button) over the GTK button.
    const QPoint at = point - QPoint(20, 20);
    TProgram qt("qt", "a11y-cover", at);
    ASSERT_NE(qt.Window(), 0u);
    ASSERT_TRUE(qt.Client().contains(point));
    ASSERT_FALSE(qt.Button().contains(point));
    ASSERT_TRUE(ControlShows(locator, qt.Button().center()));
    EXPECT_EQ(At(point), qt.Frame());
}

TEST_F(LocatorA11y, AStoppedProgramFallsBackToItsWindowWithinASecond)
{
    TProgram gtk("gtk", "a11y-stopped", {100, 100});
    const QPoint point = gtk.Button().center();
    ASSERT_TRUE(ControlShows(locator, point));
    ASSERT_EQ(At(point), gtk.Button());

    ASSERT_EQ(::kill(pid_t(gtk.Pid()), SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    const QRect r = At(point);
    const qint64 took = clock.elapsed();
    ::kill(pid_t(gtk.Pid()), SIGCONT);
    EXPECT_EQ(r, gtk.Frame());
    EXPECT_LT(took, 1000);

    // Going again, it is found again.
    EXPECT_TRUE(ControlShows(locator, point));
    EXPECT_EQ(At(point), gtk.Button());
}

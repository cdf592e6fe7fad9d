// The program itself on a 3840x2160 screen at every scale of its user interface, made either way
// (the desktop's Xft.dpi, or QT_SCALE_FACTOR at 96 dpi): the main window comes up with the share
// of the screen it takes at 96 dpi, its frame wholly on the screen and centred, and stays so
// after Capture Desktop and Capture Area (dragged on the real overlay); the about box is
// centred too. Positions are read from the X server.

#include "X11TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TScaling {
    const char* name;
    int xftDpi;
    const char* factor; // QT_SCALE_FACTOR, or nullptr for none
    double scale;       // what Qt makes of the two
};

std::ostream& operator<<(std::ostream& out, const TScaling& s)
{
    return out << s.name;
}

// xrdb reads its input from standard input with "-".
void Xrdb(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral("xrdb"), arguments);
    p.waitForStarted(10000);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(10000);
}

QString Text(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

class ScaledPlacement : public ::testing::TestWithParam<TScaling> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "xrdb"})
            if (!x11test::HaveTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed";
        screen = other.ScreenSize();
        if (screen != QSize(3840, 2160))
            GTEST_SKIP() << "needs a 3840x2160 screen (scripts/run-x11-tests.sh gives one)";
        // The desktop's resources as they were, put back afterwards.
        resources = x11test::Run(QStringLiteral("xrdb"), {QStringLiteral("-query")}).toUtf8();
        merged = true;
        Xrdb({QStringLiteral("-merge"), QStringLiteral("-")},
             "Xft.dpi: " + QByteArray::number(GetParam().xftDpi) + "\n");

        // A program folder of its own: the settings file is written beside the program.
        ASSERT_TRUE(folder.isValid());
        const QString exe = folder.path() + QStringLiteral("/snapholme32");
        ASSERT_TRUE(QFile::copy(QStringLiteral(SNAP_BINARY_DIR "/src/snapholme32"), exe));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
            env.remove(QString::fromLatin1(name));
        if (GetParam().factor)
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().factor));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000)) {
                program.kill();
                program.waitForFinished(5000);
            }
        }
        if (merged) {
            if (resources.trimmed().isEmpty())
                Xrdb({QStringLiteral("-remove")});
            else
                Xrdb({QStringLiteral("-load"), QStringLiteral("-")}, resources);
        }
    }

    // The program's viewable window of that title; 0 until there is one.
    xcb_window_t Find(const char* title)
    {
        const QString out = x11test::Run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(program.processId()),
             QStringLiteral("--name"), QStringLiteral("^%1$").arg(QString::fromLatin1(title))});
        return xcb_window_t(out.section(QLatin1Char('\n'), 0, 0).trimmed().toULong());
    }

    QRect Geometry(xcb_window_t w)
    {
        auto* g = xcb_get_geometry_reply(other.Connection(),
                                         xcb_get_geometry(other.Connection(), w), nullptr);
        const QRect r =
            g ? QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width)
              : QRect();
        std::free(g);
        return r;
    }

    // The window manager's frame around a client: its ancestor just below the root.
    QRect Frame(xcb_window_t w)
    {
        xcb_connection_t* c = other.Connection();
        for (int depth = 0; depth < 16; ++depth) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            if (!tree)
                return {};
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == other.Root() || parent == XCB_NONE)
                break;
            w = parent;
        }
        return Geometry(w);
    }

    bool Viewable(xcb_window_t w)
    {
        auto* a = xcb_get_window_attributes_reply(
            other.Connection(), xcb_get_window_attributes(other.Connection(), w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }

    bool OnScreenAndCentred(const QRect& frame) const
    {
        const QRect all(QPoint(), screen);
        const QPoint off(frame.left() - (screen.width() - frame.width()) / 2,
                         frame.top() - (screen.height() - frame.height()) / 2);
        return !frame.isEmpty() && all.contains(frame) && std::abs(off.x()) <= 1 &&
               std::abs(off.y()) <= 1;
    }

    // Waits for the window's frame to stand centred on the screen (the window manager frames
    // it, and the program centres it again once the frame is known).
    ::testing::AssertionResult Centred(xcb_window_t w, const char* when)
    {
        if (x11test::WaitUntil([&] { return Viewable(w) && OnScreenAndCentred(Frame(w)); }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << when << ": the frame stands at " << Text(Frame(w)).toStdString() << " on the "
               << screen.width() << "x" << screen.height() << " screen"
               << (Viewable(w) ? "" : " (not shown)");
    }

    // Presses a capture's hot key and waits until the program has left the screen for it and
    // come back; onOverlay runs once the overlay holds the pointer.
    ::testing::AssertionResult Capture(xcb_window_t main, const char* key,
                                       const std::function<void()>& onOverlay = {})
    {
        x11test::Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
        if (!x11test::WaitUntil([&] { return !Viewable(main); }, 10000))
            return ::testing::AssertionFailure() << key << ": the program never left the screen";
        if (onOverlay) {
            // Asking who holds the pointer would mean taking it: look for the overlay instead
            // (it lies over everything, so the pointer's events go to it).
            if (!x11test::WaitUntil([&] { return Find("Form2") != 0; }, 10000))
                return ::testing::AssertionFailure() << key << ": no overlay came up";
            onOverlay();
        }
        if (!x11test::WaitUntil([&] { return Viewable(main); }, 15000))
            return ::testing::AssertionFailure() << key << ": the program did not come back";
        return ::testing::AssertionSuccess();
    }

    static void Xdo(const QStringList& arguments)
    {
        x11test::Run(QStringLiteral("xdotool"), arguments);
    }

    x11test::TOtherClient other;
    QSize screen;
    QByteArray resources;
    bool merged = false;
    QTemporaryDir folder;
    QProcess program;
};

TEST_P(ScaledPlacement, TheFrameIsWhollyOnTheScreenAndCentredAtStartAndAfterCaptures)
{
    const TScaling& s = GetParam();
    xcb_window_t main = 0;
    ASSERT_TRUE(x11test::WaitUntil([&] { return (main = Find("Snapholme32 Lite")) != 0; }, 20000))
        << "the main window never came up";
    ASSERT_TRUE(Centred(main, "at start"));

    // Sized as at 96 dpi, in the screen's logical pixels: 720 wide, two thirds of the height.
    const int logicalHeight = int(std::lround(screen.height() / s.scale));
    const QSize client = Geometry(main).size();
    EXPECT_LE(std::abs(client.width() - int(std::lround(720 * s.scale))), 1)
        << "client " << client.width() << "x" << client.height();
    EXPECT_LE(
        std::abs(client.height() - int(std::lround((logicalHeight - logicalHeight / 3) * s.scale))),
        1)
        << "client " << client.width() << "x" << client.height();

    ASSERT_TRUE(Capture(main, "F7"));
    EXPECT_TRUE(Centred(main, "after Capture Desktop"));

    // A drag on the overlay, in device pixels.
    ASSERT_TRUE(Capture(main, "F8", [] {
        Xdo({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300"),
             QStringLiteral("mousedown"), QStringLiteral("1")});
        Xdo({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700")});
        Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    }));
    EXPECT_TRUE(Centred(main, "after Capture Area"));

    // A dialog of the program is centred the same way.
    Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(main)});
    Xdo({QStringLiteral("key"), QStringLiteral("F11")});
    xcb_window_t about = 0;
    ASSERT_TRUE(x11test::WaitUntil([&] { return (about = Find("About")) != 0; }, 10000))
        << "no about box";
    EXPECT_TRUE(Centred(about, "the about box"));
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledPlacement,
                         ::testing::Values(TScaling{"Xft_dpi_96", 96, nullptr, 1.0},
                                           TScaling{"Xft_dpi_120", 120, nullptr, 1.25},
                                           TScaling{"Xft_dpi_144", 144, nullptr, 1.5},
                                           TScaling{"Xft_dpi_192", 192, nullptr, 2.0},
                                           TScaling{"Xft_dpi_288", 288, nullptr, 3.0},
                                           TScaling{"factor_1_25", 96, "1.25", 1.25},
                                           TScaling{"factor_1_5", 96, "1.5", 1.5},
                                           TScaling{"factor_2", 96, "2", 2.0},
                                           TScaling{"factor_3", 96, "3", 3.0}),
                         [](const ::testing::TestParamInfo<TScaling>& param) {
                             return std::string(param.param.name);
                         });

} // namespace

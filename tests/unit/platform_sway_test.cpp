// sway's side of the Wayland services without a compositor: the window under a point as the
// tree describes it, IPC replies that are not what sway sends, and the fall-back of a direct
// path to the portal's reader; which desktops refuse the window capture, and how they say so.

#include "platform/loader/Fallback.h"
#include "platform/loader/PlatformLoader.h"
#include "platform/wayland/SwayIpc.h"
#include "toolkit/core/Exceptions.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace snap;

namespace {

// Two outputs, the primary at 0,0; on the left one a visible workspace with two tiled windows,
// two floating ones (the second on top) and a hidden workspace's window; a tabbed container
// whose hidden tab lies under its shown one.
const char* Tree = R"({
  "id": 1, "type": "root", "rect": {"x": 0, "y": 0, "width": 2560, "height": 800},
  "nodes": [
    {"id": 2, "type": "output", "name": "__i3", "rect": {"x": 0, "y": 0, "width": 0, "height": 0},
     "nodes": []},
    {"id": 3, "type": "output", "name": "RIGHT", "scale": 1.0,
     "rect": {"x": 1280, "y": 0, "width": 1280, "height": 800},
     "nodes": [{"id": 30, "type": "workspace", "name": "2", "floating_nodes": [], "nodes": [
       {"id": 31, "type": "con", "visible": true, "shell": "xdg_shell", "fullscreen_mode": 0,
        "rect": {"x": 1280, "y": 0, "width": 1280, "height": 800}, "nodes": [],
        "floating_nodes": []}]}]},
    {"id": 4, "type": "output", "name": "LEFT", "scale": 2.0,
     "rect": {"x": 0, "y": 0, "width": 1280, "height": 800},
     "nodes": [
       {"id": 10, "type": "workspace", "name": "1",
        "nodes": [
          {"id": 11, "type": "con", "visible": true, "shell": "xwayland", "fullscreen_mode": 0,
           "rect": {"x": 0, "y": 0, "width": 640, "height": 800}, "nodes": [],
           "floating_nodes": []},
          {"id": 12, "type": "con", "layout": "tabbed",
           "rect": {"x": 640, "y": 0, "width": 640, "height": 800}, "floating_nodes": [],
           "nodes": [
             {"id": 13, "type": "con", "visible": false, "fullscreen_mode": 0,
              "rect": {"x": 640, "y": 24, "width": 640, "height": 776}, "nodes": [],
              "floating_nodes": []},
             {"id": 14, "type": "con", "visible": true, "fullscreen_mode": 0,
              "rect": {"x": 640, "y": 24, "width": 640, "height": 776}, "nodes": [],
              "floating_nodes": []}]}],
        "floating_nodes": [
          {"id": 15, "type": "floating_con", "visible": true, "fullscreen_mode": 0,
           "rect": {"x": 100, "y": 100, "width": 300, "height": 200}, "nodes": [],
           "floating_nodes": []},
          {"id": 16, "type": "floating_con", "visible": true, "fullscreen_mode": 0,
           "rect": {"x": 200, "y": 150, "width": 300, "height": 200}, "nodes": [],
           "floating_nodes": []}]},
       {"id": 20, "type": "workspace", "name": "3", "floating_nodes": [], "nodes": [
         {"id": 21, "type": "con", "visible": false, "fullscreen_mode": 0,
          "rect": {"x": 0, "y": 0, "width": 1280, "height": 800}, "nodes": [],
          "floating_nodes": []}]}]}]
})";

// Gives the id of the window found at a point, or 0 where WindowAt returns null. No node in Tree
// has the id 0, so 0 in a row can only mean no window.
std::int64_t At(const sway::TLayout& layout, int x, int y)
{
    const sway::TWindow* w = sway::WindowAt(layout, QPoint(x, y));
    return w ? w->id : 0;
}

} // namespace

// Each row puts a point through ParseTree's layout and WindowAt. The ids in Tree are distinct, so
// an id tells exactly which node was picked.
TEST(SwayTree, TheWindowAtAPointIsTheTopmostVisibleOne)
{
    const sway::TLayout layout = sway::ParseTree(Tree);
    // Windows 15 and 16 overlap from 200,150 to 399,299, so 250,200 lies in both and 110,110 only
    // in 15. Tabs 13 and 14 have the same rectangle and differ only in "visible"; both start at y
    // 24, which leaves 700,10 on the bar.
    const struct {
        const char* what;
        QPoint p;
        std::int64_t id;
    } rows[] = {
        {"tiled, under no floating window", {20, 20}, 11},
        {"the lower floating window alone", {110, 110}, 15},
        {"where both floating windows lie: the later, drawn on top", {250, 200}, 16},
        {"a tabbed container: its shown tab, not the hidden one", {700, 400}, 14},
        {"the tabbed container's bar: no window of its own", {700, 10}, 0},
        {"the other output's window", {1500, 300}, 31},
        {"beyond every output", {3000, 300}, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(At(layout, row.p.x(), row.p.y()), row.id) << row.what;
    // The primary is the output at 0,0 even when another comes first; its scale is the device's.
    EXPECT_EQ(layout.primary, QRect(0, 0, 1280, 800));
    // RIGHT comes first in Tree with scale 1.0, so 2.0 can only have come from LEFT.
    EXPECT_EQ(layout.scale, 2.0);
    // Position and size are both multiplied by the scale: 100 becomes 200, and 300 by 200 becomes
    // 600 by 400.
    EXPECT_EQ(layout.ToDevice(QRect(100, 100, 300, 200)), QRect(200, 200, 600, 400));
    // Odd device pixels round down: 501 / 2 is 250.5 and gives 250, 301 / 2 is 150.5 and gives
    // 150. A device pixel thus maps to the logical pixel that covers it.
    EXPECT_EQ(layout.FromDevice(QPoint(501, 301)), QPoint(250, 150));
}

// Window 11 is made fullscreen and as wide as its output, then looked up at 250,200, where window
// 16 wins in the unchanged tree.
TEST(SwayTree, AFullscreenWindowIsAboveTheFloatingOnes)
{
    // The replaced text must match Tree byte for byte, line break and indentation included; a
    // change to Tree's layout has to be repeated here.
    QByteArray tree(Tree);
    tree.replace(
        R"({"id": 11, "type": "con", "visible": true, "shell": "xwayland", "fullscreen_mode": 0,
           "rect": {"x": 0, "y": 0, "width": 640, "height": 800})",
        R"({"id": 11, "type": "con", "visible": true, "shell": "xwayland", "fullscreen_mode": 1,
           "rect": {"x": 0, "y": 0, "width": 1280, "height": 800})");
    // QByteArray::replace leaves the text as it is when nothing matches, so this stops the test
    // before it would judge the wrong tree.
    ASSERT_NE(tree, QByteArray(Tree));
    EXPECT_EQ(At(sway::ParseTree(tree), 250, 200), 11);
}

TEST(SwayTree, AReplyThatIsNoTreeIsAnErrorNotAnEmptyScreen)
{
    // In turn: no text, valid JSON that is an array and not an object, JSON cut short, and bytes
    // that are not UTF-8.
    for (const char* reply : {"", "[1, 2]", "{\"nodes\": [", "\xff\xfe{}"})
        EXPECT_THROW(sway::ParseTree(reply), Exception) << reply;
    // A tree without outputs or windows is a bare background.
    const sway::TLayout empty = sway::ParseTree("{\"nodes\": []}");
    EXPECT_EQ(sway::WindowAt(empty, QPoint(1, 1)), nullptr);
}

namespace {

// A socket that answers each connection with reply (after the request's header) or not at all.
class TFakeSway {
public:
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once, even if the thread has not reached accept yet.
    explicit TFakeSway(QByteArray reply, bool answer = true) : reply_(std::move(reply))
    {
        path_ = dir_.filePath(QStringLiteral("sway.sock"));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The braces zero the whole address; the path is copied in without its terminator and ends
        // at the zero bytes after it.
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path_.toLocal8Bit();
        std::memcpy(addr.sun_path, p.constData(), std::size_t(p.size()));
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        // Serves a single connection, so each request needs a fake of its own. answer is copied
        // because the parameter is gone once the constructor returns, while the thread runs on.
        thread_ = std::thread([this, answer] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            // A request's header has 14 bytes, laid out as in Framed: 6 of magic, 4 of length and
            // 4 of type.
            char head[14];
            std::size_t got = 0;
            // A stream socket may hand over the header in pieces, so reading goes on until all of
            // it is there or the client has closed.
            while (got < sizeof head) {
                const ssize_t n = ::read(c, head + got, sizeof head - got);
                if (n <= 0)
                    break;
                got += std::size_t(n);
            }
            if (answer)
                (void)!::write(c, reply_.constData(), std::size_t(reply_.size()));
            // The connection stays open until the destructor runs. A client that still waits for
            // bytes therefore sees silence, not an end of stream, and has to give up by its own
            // time limit.
            while (!stop_)
                ::usleep(1000);
            ::close(c);
        });
    }
    // The order matters: stop_ ends the waiting loop, shutdown wakes an accept that no client ever
    // reached, and only after the join is the descriptor closed, when the thread can no longer use
    // it.
    ~TFakeSway()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    QString Path() const { return path_; }

private:
    // Declared first and so destroyed last; the folder and the socket file in it go after
    // everything else.
    QTemporaryDir dir_;
    QString path_;
    QByteArray reply_;
    int fd_ = -1;
    // Written by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Builds a message from magic, length, type and payload, with the numbers in the machine's own
// byte order. The length is the caller's and is not taken from the payload, so that a row can
// announce 100 bytes and send 2.
QByteArray Framed(const char* magic, std::uint32_t length, std::uint32_t type, QByteArray payload)
{
    QByteArray m(magic, 6);
    m.append(reinterpret_cast<const char*>(&length), 4);
    m.append(reinterpret_cast<const char*>(&type), 4);
    return m + payload;
}

} // namespace

TEST(SwayIpc, RepliesAreReadAsFramedAndAnythingElseFailsInTime)
{
    {
        TFakeSway good(Framed("i3-ipc", 2, sway::GetTree, "{}"));
        EXPECT_EQ(sway::Request(good.Path(), sway::GetTree), "{}");
    }
    const struct {
        const char* what;
        QByteArray reply;
        bool answer;
    } rows[] = {
        {"another magic", Framed("i3-ipX", 2, sway::GetTree, "{}"), true},
        {"another message's reply", Framed("i3-ipc", 2, sway::GetVersion, "{}"), true},
        {"a length beyond any tree", Framed("i3-ipc", 0xfffffff0u, sway::GetTree, "{}"), true},
        {"a payload shorter than its length", Framed("i3-ipc", 100, sway::GetTree, "{}"), true},
        {"no reply at all", {}, false},
    };
    // Every row gets a new fake, and each must end in an exception; the time is measured because a
    // request that hangs would be as wrong as one that accepts the reply.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TFakeSway bad(row.reply, row.answer);
        QElapsedTimer t;
        t.start();
        EXPECT_THROW(sway::Request(bad.Path(), sway::GetTree, {}, 300), Exception);
        EXPECT_LT(t.elapsed(), 3000);
    }
    EXPECT_THROW(sway::Request(QStringLiteral("/nonexistent/sway.sock"), sway::GetTree), Exception);
    // Without a path the answer is a plain false; an exception would fail the test.
    EXPECT_FALSE(sway::Answers(QString()));
}

namespace {

// A reader that fills its picture with one colour, so that a pixel shows which of two readers made
// it, and that throws while failWith holds a text.
struct TScriptedReader : IScreenReader {
    QString failWith;
    QColor colour;
    int grabs = 0;
    QSize ScreenSize() override { return QSize(8, 8); }
    QImage Grab(const QRect& r) override
    {
        // Counted before the throw, so failed attempts are in the number too.
        ++grabs;
        if (!failWith.isEmpty())
            throw Exception(failWith);
        QImage img(r.size(), QImage::Format_RGB32);
        img.fill(colour);
        return img;
    }
};

} // namespace

TEST(WaylandFallback, TheDirectPathsFirstErrorSendsEveryLaterReadToThePortal)
{
    auto direct = std::make_shared<TScriptedReader>();
    auto portal = std::make_shared<TScriptedReader>();
    direct->colour = Qt::red;
    portal->colour = Qt::blue;
    // The test keeps its own pointers to both readers and changes their behaviour between grabs.
    TFallbackScreenReader reader(direct, QStringLiteral("direct"), portal,
                                 QStringLiteral("portal"));
    EXPECT_EQ(reader.Grab(QRect(0, 0, 2, 2)).pixelColor(0, 0), QColor(Qt::red));
    direct->failWith = QStringLiteral("the compositor went away");
    // The grab that meets the error already returns the portal's picture; the caller sees no
    // failure.
    EXPECT_EQ(reader.Grab(QRect(0, 0, 2, 2)).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(reader.Direct());
    direct->failWith.clear();
    EXPECT_EQ(reader.Grab(QRect(0, 0, 2, 2)).pixelColor(0, 0), QColor(Qt::blue));
    // The red grab and the failed one. The third never reached the direct reader, although it
    // would have worked again.
    EXPECT_EQ(direct->grabs, 2);
    // The portal's own error is the user's to see.
    portal->failWith = QStringLiteral("The desktop portal refused the screenshot");
    EXPECT_THROW(reader.Grab(QRect(0, 0, 2, 2)), Exception);
}

TEST(WaylandCapabilities, WindowsArePickedOnlyWhereTheFamilysLocatorIsInUse)
{
    EXPECT_TRUE(WaylandCapabilities(TWaylandFamily::Sway, true).CanCapture(TCaptureKind::Window));
    // The variable names the desktop for the Wlroots and Other rows, which expect its first entry.
    // Gnome, KWin and Sway must give their own names in spite of it.
    qputenv("XDG_CURRENT_DESKTOP", "Hyprland:wlroots");
    const struct {
        TWaylandFamily family;
        const char* desktop;
    } rows[] = {{TWaylandFamily::Gnome, "GNOME"},
                {TWaylandFamily::KWin, "KDE Plasma"},
                {TWaylandFamily::Sway, "sway"}, // with the direct paths hidden
                {TWaylandFamily::Wlroots, "Hyprland"},
                {TWaylandFamily::Other, "Hyprland"}};
    for (const auto& row : rows) {
        // With false, for no locator in use, even Sway refuses the window capture, while the other
        // three kinds stay allowed.
        const TCapabilities caps = WaylandCapabilities(row.family, false);
        const QString why = caps.Refusal(TCaptureKind::Window);
        EXPECT_TRUE(why.contains(QLatin1String(row.desktop))) << why.toStdString();
        EXPECT_TRUE(why.contains("Use Capture Area")) << why.toStdString();
        for (TCaptureKind kind : {TCaptureKind::Desktop, TCaptureKind::Area, TCaptureKind::Icon})
            EXPECT_TRUE(caps.CanCapture(kind));
    }
    // The environment belongs to the whole process: the check below needs the variable gone, and
    // later tests must not inherit it.
    qunsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_TRUE(WaylandCapabilities(TWaylandFamily::Other, false)
                    .Refusal(TCaptureKind::Window)
                    .contains("this desktop"));
}

namespace {

// Finds window 42 at any point until fail is set; then both lookups throw, while GetWindowRect
// still answers.
struct TScriptedLocator : IWindowLocator {
    bool fail = false;
    QPoint CursorPos() override
    {
        if (fail)
            throw Exception(QStringLiteral("sway's IPC did not answer"));
        return QPoint(7, 8);
    }
    std::uintptr_t WindowFromPoint(const QPoint&) override
    {
        if (fail)
            throw Exception(QStringLiteral("sway's IPC did not answer"));
        return 42;
    }
    QRect GetWindowRect(std::uintptr_t w) override { return w == 42 ? QRect(1, 2, 3, 4) : QRect(); }
};

} // namespace

TEST(WaylandFallback, WithoutSwaysTreeAPickIsRefusedNotGuessedAndThePointerStillRead)
{
    auto tree = std::make_shared<TScriptedLocator>();
    auto x = std::make_shared<TScriptedLocator>();
    // Passes pointer reads on to x but turns each pick into an exception with this text.
    auto refusing = std::make_shared<TRefusingWindowLocator>(x, QStringLiteral("Use Capture Area"));
    TFallbackWindowLocator locator(tree, QStringLiteral("tree"), refusing, QStringLiteral("none"));
    ASSERT_EQ(locator.WindowFromPoint(QPoint(1, 1)), 42u);
    EXPECT_EQ(locator.GetWindowRect(42), QRect(1, 2, 3, 4));
    tree->fail = true;
    // The tree throws now, so the position comes from x by way of refusing.
    EXPECT_EQ(locator.CursorPos(), QPoint(7, 8));
    // Caught by hand because the text counts: it must be the refusal meant for the user, not the
    // tree's own IPC error.
    try {
        locator.WindowFromPoint(QPoint(1, 1));
        ADD_FAILURE() << "a window was picked without the tree";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Use Capture Area");
    }
    tree->fail = false; // gone for good once it failed
    EXPECT_THROW(locator.WindowFromPoint(QPoint(1, 1)), Exception);
}

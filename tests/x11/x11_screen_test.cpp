// Screen reads against a real X server: known patterns painted by our own windows.

#include "X11TestSupport.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayInfo.h"
#include "platform/x11/X11ScreenReader.h"
#include "toolkit/core/Exceptions.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using snap::TX11ScreenReader;

namespace {

// A colour of its own for every pixel of a 64 x 48 block.
QRgb PatternAt(int x, int y)
{
    return qRgb(x * 4, y * 5, (x * 7 + y * 3) & 0xff);
}

// An unmanaged window at an exact place, painting the pattern or one colour.
class TPatternWindow : public QWidget {
public:
    explicit TPatternWindow(const QRect& r, QColor fill = QColor())
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint), fill_(fill)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(r);
        show();
    }

    void SetFill(QColor fill)
    {
        fill_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (fill_.isValid()) {
            p.fillRect(rect(), fill_);
            return;
        }
        QImage image(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                image.setPixel(x, y, PatternAt(x, y));
        p.drawImage(0, 0, image);
    }

private:
    QColor fill_;
};

bool ShowsPattern(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != (PatternAt(x, y) & 0xffffff))
                return false;
    return true;
}

struct TSegmentRow {
    qint64 size = 0;
    qint64 resident = 0;
};

// The System V segments mapped into this process (the inode of a SYSV mapping is its id).
QSet<qint64> MappedSegments()
{
    QSet<qint64> ids;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.contains("/SYSV"))
                ids.insert(line.simplified().split(' ').value(4).toLongLong());
    return ids;
}

// System V segments this process created that still exist (what `ipcs -m -p` lists), once the
// server has caught up: a segment we no longer map goes when the server lets go of it, and the
// server does that on the reader's connection, which no round trip of ours orders. So the list
// is read until every segment in it is one we still map (or the wait is over: one the server
// keeps is then counted); nullopt without /proc/sysvipc/shm.
std::optional<std::vector<TSegmentRow>> OurSegmentRows()
{
    xcb_connection_t* c = snap::x11::Connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::optional<std::vector<TSegmentRow>> result;
    x11test::WaitFor(
        [&] {
            QFile table(QStringLiteral("/proc/sysvipc/shm"));
            if (!table.open(QIODevice::ReadOnly)) {
                result.reset();
                return true;
            }
            const QSet<qint64> mapped = MappedSegments();
            std::vector<TSegmentRow> ours;
            bool leaving = false;
            const QList<QByteArray> rows = table.readAll().split('\n');
            for (const QByteArray& row : rows.mid(1)) {
                const QList<QByteArray> fields = row.simplified().split(' ');
                if (fields.size() > 14 && fields[4].toLongLong() == getpid()) {
                    ours.push_back({fields[3].toLongLong(), fields[14].toLongLong()});
                    leaving = leaving || !mapped.contains(fields[1].toLongLong());
                }
            }
            result = std::move(ours);
            return !leaving;
        },
        "the server to let go of the segments we let go", 2000);
    return result;
}

int OurSegments()
{
    const auto rows = OurSegmentRows();
    return rows ? int(rows->size()) : -1;
}

// Whether p lies in a mapping of a System V segment.
bool InSharedSegment(const void* p)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto at = reinterpret_cast<quintptr>(p);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> range = line.split(' ').value(0).split('-');
        if (range.size() == 2 && line.contains("SYSV") && range[0].toULongLong(nullptr, 16) <= at &&
            at < range[1].toULongLong(nullptr, 16))
            return true;
    }
    return false;
}

class ScreenReadTest : public ::testing::TestWithParam<TX11ScreenReader::EPath> {};

} // namespace

TEST_P(ScreenReadTest, ReadsOurWindowPixelExactInTheScreensFormat)
{
    TX11ScreenReader reader(GetParam());
    TPatternWindow window(QRect(100, 120, 64, 48));
    QImage grabbed;
    ASSERT_TRUE(x11test::WaitUntil([&] {
        grabbed = reader.Grab(QRect(100, 120, 64, 48));
        return ShowsPattern(grabbed);
    })) << "the pattern never reached the screen";
    EXPECT_EQ(grabbed.format(), QImage::Format_RGB32);
    EXPECT_EQ(reader.LastGrabUsedSharedMemory(), GetParam() != TX11ScreenReader::EPath::CoreOnly);
    EXPECT_EQ(reader.ReadsOnOwnConnection(), GetParam() == TX11ScreenReader::EPath::Auto);

    // One pixel is the screen pixel at its corner; a sub-rectangle starts mid-pattern.
    const QImage one = reader.Grab(QRect(100 + 5, 120 + 7, 1, 1));
    ASSERT_EQ(one.size(), QSize(1, 1));
    EXPECT_EQ(one.pixel(0, 0) & 0xffffff, PatternAt(5, 7) & 0xffffff);
    const QImage part = reader.Grab(QRect(100 + 10, 120 + 3, 13, 9));
    ASSERT_EQ(part.size(), QSize(13, 9));
    EXPECT_EQ(part.pixel(12, 8) & 0xffffff, PatternAt(22, 11) & 0xffffff);

    // A second, larger grab after a small one (the kept segment grows).
    const QImage whole = reader.Grab(QRect(QPoint(0, 0), reader.ScreenSize()));
    EXPECT_EQ(whole.size(), reader.ScreenSize());
    EXPECT_EQ(whole.pixel(100 + 63, 120 + 47) & 0xffffff, PatternAt(63, 47) & 0xffffff);
}

TEST_P(ScreenReadTest, RectanglePartlyOffScreenKeepsItsSizeAndIsBlackOutside)
{
    TX11ScreenReader reader(GetParam());
    const QSize screen = reader.ScreenSize();
    TPatternWindow topLeft(QRect(0, 0, 20, 20), Qt::green);
    TPatternWindow bottomRight(QRect(screen.width() - 20, screen.height() - 20, 20, 20), Qt::red);

    struct TCase {
        const char* name;
        QRect r;
        QPoint inside;  // a pixel that shows the window
        QPoint outside; // a pixel off the screen
        QRgb colour;
    };
    const TCase cases[] = {
        {"above and left", QRect(-10, -15, 30, 30), QPoint(12, 17), QPoint(9, 14), qRgb(0, 255, 0)},
        {"below and right", QRect(screen.width() - 10, screen.height() - 5, 40, 25), QPoint(9, 4),
         QPoint(10, 5), qRgb(255, 0, 0)},
        {"wider than the screen", QRect(-50, 2, screen.width() + 100, 4), QPoint(50, 0),
         QPoint(49, 0), qRgb(0, 255, 0)},
    };
    ASSERT_TRUE(x11test::WaitUntil([&] {
        const QImage a = reader.Grab(QRect(0, 0, 1, 1));
        const QImage b = reader.Grab(QRect(screen.width() - 1, screen.height() - 1, 1, 1));
        return a.pixel(0, 0) == qRgb(0, 255, 0) && b.pixel(0, 0) == qRgb(255, 0, 0);
    }));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = reader.Grab(c.r);
        ASSERT_EQ(image.size(), c.r.size());
        EXPECT_EQ(image.pixel(c.inside), c.colour);
        EXPECT_EQ(image.pixel(c.outside), qRgb(0, 0, 0));
    }

    const QImage away = reader.Grab(QRect(screen.width() + 100, -500, 8, 8));
    ASSERT_EQ(away.size(), QSize(8, 8));
    EXPECT_EQ(away.pixel(7, 7), qRgb(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Paths, ScreenReadTest,
                         ::testing::Values(TX11ScreenReader::EPath::Auto,
                                           TX11ScreenReader::EPath::QtConnection,
                                           TX11ScreenReader::EPath::CoreOnly),
                         [](const auto& p) {
                             switch (p.param) {
                             case TX11ScreenReader::EPath::Auto:
                                 return "SharedMemory";
                             case TX11ScreenReader::EPath::QtConnection:
                                 return "SharedMemoryOnQtsConnection";
                             default:
                                 return "CoreRequest";
                             }
                         });

// The reader's own connection is not ordered with Qt's by the server: a read must still come
// after whatever the program sent before it, also what is still in Qt's buffer.
TEST(ScreenReadConnection, AReadComesAfterWhatTheProgramSentJustBeforeItEvenUnflushed)
{
    xcb_connection_t* c = snap::x11::Connection();
    if (snap::x11::DefaultScreen()->root_depth != 24)
        GTEST_SKIP() << "root pixels are colours at depth 24 only";
    const xcb_window_t root = snap::x11::Root();
    TX11ScreenReader reader;
    const QRect all(QPoint(0, 0), reader.ScreenSize());
    const QPoint spot(all.width() - 3, 2); // bare root
    for (int i = 0; i < 24; ++i) {
        const std::uint32_t pixel = i % 2 ? 0x00ff00u : 0x000080u + std::uint32_t(i);
        xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c, 0, root, 0, 0, 0, 0);
        const bool whole = i % 4 >= 2; // the segment itself, or a copy out of it
        const QImage image = reader.Grab(whole ? all : QRect(spot, QSize(1, 1)));
        ASSERT_EQ(image.pixel(whole ? spot : QPoint(0, 0)) & 0xffffff, pixel) << "read " << i;
    }
    EXPECT_TRUE(reader.ReadsOnOwnConnection());
    const std::uint32_t none = XCB_BACK_PIXMAP_NONE; // the root's own pattern again
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &none);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    xcb_flush(c);
}

// A DISPLAY that names another server than Qt's (a program started with -display) must not
// make the reader read that server's screen.
TEST(ScreenReadConnection, ADisplayNamingAnotherServerLeavesTheReadsOnQtsConnection)
{
    if (!x11test::HaveTool(QStringLiteral("Xvfb")))
        GTEST_SKIP() << "no Xvfb";
    QTemporaryDir dir;
    const QString number = dir.filePath(QStringLiteral("display"));
    QProcess other;
    other.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec Xvfb -displayfd 3 -screen 0 64x64x24 -nolisten tcp 3>\"$0\""),
                 number});
    QString display;
    ASSERT_TRUE(x11test::WaitUntil([&] {
        QFile f(number);
        display = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : "";
        return !display.isEmpty();
    })) << "the second server did not start";
    const QByteArray ours = qgetenv("DISPLAY");
    qputenv("DISPLAY", (QStringLiteral(":") + display).toLatin1());
    TPatternWindow window(QRect(0, 0, 40, 40), Qt::green);
    TX11ScreenReader reader;
    const bool green = x11test::WaitUntil(
        [&] { return reader.Grab(QRect(4, 4, 32, 32)).pixel(31, 31) == qRgb(0, 255, 0); });
    const bool own = reader.ReadsOnOwnConnection();
    qputenv("DISPLAY", ours);
    other.kill();
    other.waitForFinished();
    EXPECT_TRUE(green) << "read another server's screen";
    EXPECT_FALSE(own);
}

// Freed only after the application and its X connection are gone, when the program exits: an
// unsafe release would crash the exit and fail the test program.
QImage keptPastTheApplication;

TEST(ScreenReadSegments, FullFramesOwnTheirSegmentStayValidAndLeaveNoneBehind)
{
    TPatternWindow window(QRect(200, 150, 40, 40), Qt::green);
    const auto shows = [](const QImage& image, QRgb colour) {
        return image.pixel(220, 170) == colour;
    };
    const QRect all(QPoint(0, 0), TX11ScreenReader().ScreenSize());
    ASSERT_TRUE(
        x11test::WaitUntil([&] { return shows(TX11ScreenReader().Grab(all), qRgb(0, 255, 0)); }));
    const int before = OurSegments();
    ASSERT_GE(before, 0) << "no /proc/sysvipc/shm";

    std::optional<TX11ScreenReader> reader(std::in_place);
    const QImage green = reader->Grab(all);
    EXPECT_TRUE(shows(green, qRgb(0, 255, 0)));
    EXPECT_TRUE(InSharedSegment(green.constBits())) << "the frame was copied out";
    // Partly off the screen, or small: copies, out of the segment kept for the next read.
    EXPECT_FALSE(InSharedSegment(reader->Grab(all.translated(-1, 0)).constBits()));
    EXPECT_FALSE(InSharedSegment(reader->Grab(QRect(0, 0, 100, 100)).constBits()));

    // Later reads go elsewhere while an earlier frame lives.
    window.SetFill(Qt::red);
    QImage red;
    ASSERT_TRUE(x11test::WaitUntil([&] {
        red = reader->Grab(all);
        return shows(red, qRgb(255, 0, 0));
    }));
    EXPECT_TRUE(shows(green, qRgb(0, 255, 0)));
    EXPECT_TRUE(InSharedSegment(red.constBits()));

    // Fifty reads, some frames kept, the rest dropped at once, copies among them.
    std::vector<QImage> kept;
    for (int i = 0; i < 50; ++i) {
        const QImage image = reader->Grab(i % 7 == 6 ? QRect(-5, -5, 600, 400) : all);
        ASSERT_EQ(image.size(), i % 7 == 6 ? QSize(600, 400) : all.size());
        if (i % 10 == 0)
            kept.push_back(image);
    }
    ASSERT_EQ(kept.size(), 5u);
    // One each for green, red and the kept frames, one waiting for the next read.
    EXPECT_LE(OurSegments(), before + 2 + 5 + 1);
    EXPECT_TRUE(shows(kept.front(), qRgb(255, 0, 0)));
    kept.clear();
    EXPECT_LE(OurSegments(), before + 2 + 1);

    // Frames outlive their reader.
    reader.reset();
    EXPECT_TRUE(shows(green, qRgb(0, 255, 0)));
    EXPECT_TRUE(shows(red, qRgb(255, 0, 0)));
    keptPastTheApplication = green;
    red = QImage();
    EXPECT_EQ(OurSegments(), before + 1);
}

TEST(ScreenReadSegments, FrameDroppedOnAnotherThreadLetsGoOfItsSegment)
{
    const QRect all(QPoint(0, 0), TX11ScreenReader().ScreenSize());
    const int before = OurSegments();
    TX11ScreenReader reader;
    QImage first = reader.Grab(all);
    QImage second = reader.Grab(all);
    second = QImage(); // waits for the next read
    std::thread([frame = std::move(first)]() mutable { frame = QImage(); }).join();
    EXPECT_TRUE(x11test::WaitUntil([&] { return OurSegments() == before + 1; }))
        << OurSegments() - before << " segments left";
}

TEST(ScreenReadLimits, HugeRequestRaisesInsteadOfAllocating)
{
    TX11ScreenReader reader;
    for (const QRect& r : {QRect(0, 0, 100000, 100000), QRect(0, 0, 32767, 32767),
                           QRect(-2147483647, 0, 40000, 1)}) {
        try {
            reader.Grab(r);
            ADD_FAILURE() << "no error for " << r.width() << " x " << r.height();
        } catch (const snap::Exception& e) {
            EXPECT_TRUE(e.Message.contains(QString::number(r.width()))) << e.what();
        }
    }
}

// Only XWayland itself makes the X reader refuse (the Wayland tests check that); variables
// left over from another session do not.
TEST(ScreenReadLimits, StrayWaylandVariablesDoNotStopAnX11Read)
{
    TX11ScreenReader reader;
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(reader.Grab(QRect(0, 0, 4, 4)).size(), QSize(4, 4));
    qputenv("XDG_SESSION_TYPE", "x11");
    qunsetenv("WAYLAND_DISPLAY");
}

TEST(ScreenFacts, SizeIsThePrimaryMonitorAndDepth24Gives32BitsPerPixel)
{
    // The test server runs one 1280 x 1024 screen at depth 24.
    EXPECT_EQ(TX11ScreenReader().ScreenSize(), QSize(1280, 1024));
    EXPECT_EQ(snap::TX11DisplayInfo().BitsPerPixel(), 32);
}

TEST(ScreenReadSegments, AnIdleSegmentGoesBackToTheSystemUnlessAReadComesFirst)
{
    const QRect all(QPoint(0, 0), TX11ScreenReader().ScreenSize());
    const int before = OurSegments();
    TX11ScreenReader reader;
    reader.SetIdleLetGo(100);
    reader.Grab(all); // dropped at once: waits for the next read
    EXPECT_EQ(OurSegments(), before + 1);
    // A read within the wait reuses it and starts the wait again (a long one this time): the
    // first wait's end, which a timer of ours outlasts, leaves it alone.
    reader.SetIdleLetGo(60000);
    reader.Grab(all);
    QTimer firstWait;
    firstWait.setSingleShot(true);
    firstWait.start(300);
    ASSERT_TRUE(x11test::WaitFor([&] { return !firstWait.isActive(); }, "the first wait's end"));
    EXPECT_EQ(OurSegments(), before + 1) << "let go while still in use";
    reader.SetIdleLetGo(100);
    reader.Grab(all);
    EXPECT_TRUE(x11test::WaitUntil([&] { return OurSegments() == before; }))
        << OurSegments() - before << " segments kept";
    // Also when the frame that goes idle is dropped on another thread.
    QImage frame = reader.Grab(all);
    std::thread([held = std::move(frame)]() mutable { held = QImage(); }).join();
    EXPECT_EQ(OurSegments(), before + 1);
    EXPECT_TRUE(x11test::WaitUntil([&] { return OurSegments() == before; }))
        << OurSegments() - before << " segments kept";
}

// An overlay's pixmap is kept for the next one: the next freeze shows the screen as it is then,
// with none of the last band's marks.
TEST(FrozenScreen, TheNextFreezeIntoTheKeptPixmapShowsTheScreenAsItIsThen)
{
    TX11ScreenReader reader;
    reader.SetIdleLetGo(300);
    const QRect all(QPoint(0, 0), reader.ScreenSize());
    auto shows = [&](QRgb colour) {
        const QImage live = reader.Grab(QRect(all.center(), QSize(1, 1)));
        return (live.pixel(0, 0) & 0xffffff) == (colour & 0xffffff);
    };
    auto others = [](const QImage& image, QRgb colour) {
        qsizetype n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) != (colour & 0xffffff);
        return n;
    };
    TPatternWindow cover(all, Qt::red);
    ASSERT_TRUE(x11test::WaitUntil([&] { return shows(qRgb(255, 0, 0)); }));
    for (const QRgb colour : {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 160, 0)}) {
        cover.SetFill(QColor(colour));
        ASSERT_TRUE(x11test::WaitUntil([&] { return shows(colour); }));
        auto frozen = reader.FreezeScreen();
        ASSERT_NE(frozen, nullptr);
        EXPECT_EQ(others(frozen->Read(), colour), 0);
        frozen->InvertCheckered({QRect(100, 100, 50, 50)});
        EXPECT_GT(others(frozen->Read(), colour), 0);
    }
}

// A desktop grab announced before the capture's wait finds its segment ready, the server's pages
// already touched, while the previous frame still holds the last one; what it reads is the screen
// at the grab, not at the announcement.
TEST(ScreenReadSegments, AnAnnouncedGrabFindsItsSegmentReadyAndReadsTheScreenOfItsOwnMoment)
{
    const QRect all(QPoint(0, 0), TX11ScreenReader().ScreenSize());
    TPatternWindow window(QRect(200, 150, 40, 40), Qt::green);
    const auto shows = [](const QImage& image, QRgb colour) {
        return image.pixel(220, 170) == colour;
    };
    const auto screenShows = [&](TX11ScreenReader& reader, QRgb colour) {
        return reader.Grab(QRect(220, 170, 1, 1)).pixel(0, 0) == colour;
    };
    ASSERT_TRUE(x11test::WaitUntil([&] {
        TX11ScreenReader other;
        return screenShows(other, qRgb(0, 255, 0));
    }));
    TX11ScreenReader reader;
    reader.SetIdleLetGo(400);
    QImage held = reader.Grab(all); // no segment waits beside it
    ASSERT_TRUE(shows(held, qRgb(0, 255, 0)));
    const int before = OurSegments();
    ASSERT_GE(before, 1) << "no /proc/sysvipc/shm";

    reader.PrepareGrab(all);
    reader.Sync(); // the capture's wait
    const auto rows = OurSegmentRows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(int(rows->size()), before + 1);
    const qint64 frame = qint64(all.width()) * all.height() * 4;
    EXPECT_GE(rows->back().size, frame);
    EXPECT_GE(rows->back().resident, frame) << "the server has not touched the prepared pages";
    reader.PrepareGrab(all); // one is ready: no second
    EXPECT_EQ(OurSegments(), before + 1);

    window.SetFill(Qt::red); // the screen changes during the wait
    ASSERT_TRUE(x11test::WaitUntil([&] { return screenShows(reader, qRgb(255, 0, 0)); }));
    QImage red = reader.Grab(all);
    EXPECT_TRUE(shows(red, qRgb(255, 0, 0)));
    EXPECT_TRUE(InSharedSegment(red.constBits()));
    EXPECT_TRUE(shows(held, qRgb(0, 255, 0)));
    EXPECT_EQ(OurSegments(), before + 1) << "the grab made a segment of its own";

    // Reads that copy, and other readers' paths, get nothing ready.
    const int now = OurSegments();
    reader.PrepareGrab(QRect(0, 0, 100, 100));
    reader.PrepareGrab(all.translated(-1, 0));
    TX11ScreenReader(TX11ScreenReader::EPath::CoreOnly).PrepareGrab(all);
    EXPECT_EQ(OurSegments(), now);

    // Prepared and never read: given back after the idle wait like any other.
    red = QImage(); // waits for the next read
    ASSERT_TRUE(x11test::WaitFor([&] { return OurSegments() == before; },
                                 "the idle segment to be given back"));
    held = QImage();
    reader.PrepareGrab(all);
    EXPECT_TRUE(x11test::WaitUntil([&] { return OurSegments() == before - 1; }))
        << OurSegments() - before << " segments kept";
}

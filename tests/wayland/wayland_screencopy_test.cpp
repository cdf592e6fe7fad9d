// The screen reader on wlroots' screen copy against grim in a real headless sway session: every
// output transform, a scaled output, rectangles partly or wholly off the output and ones too
// large for a bitmap; with SNAP_SECOND_OUTPUT=1 a second output beside the primary, which sway
// cannot take away again (scripts/run-wayland-tests.sh runs that last). The session's output is
// HEADLESS-1; each test leaves it as it found it.

#include "platform/wayland/WlrScreenReader.h"
#include "toolkit/core/Exceptions.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace snap;

namespace {

QByteArray Command(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return p.readAllStandardOutput();
}

void Sway(const QString& command)
{
    Command(QStringLiteral("swaymsg"), {command});
}

QImage Grim()
{
    const QByteArray ppm = Command(
        QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    return QImage::fromData(ppm, "PPM").convertToFormat(QImage::Format_RGB32);
}

// grim's picture once it has the size wanted (any, where empty) and has stopped changing.
QImage Settled(const QSize& size)
{
    QElapsedTimer t;
    t.start();
    QImage last;
    while (t.elapsed() < 8000) {
        const QImage now = Grim();
        if ((size.isEmpty() || now.size() == size) && now == last)
            return now;
        last = now;
        QThread::msleep(100);
    }
    return last;
}

class WlrScreenCopyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        size = Grim().size();
        // No two places alike, in no symmetry: any turn, flip or shift shows.
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                img.setPixel(x, y,
                             qRgb((x * 7 + y) & 255, (y * 5 + x / 3) & 255, (x ^ (y * 3)) & 255));
        background = dir->filePath(QStringLiteral("bg.png"));
        img.save(background);
        Sway(QStringLiteral("output HEADLESS-1 bg %1 stretch").arg(background));
    }
    static void TearDownTestSuite()
    {
        Sway(QStringLiteral("output HEADLESS-1 bg #204060 solid_color"));
        delete dir;
        dir = nullptr;
    }
    void TearDown() override
    {
        Sway(QStringLiteral("output HEADLESS-1 transform normal scale 1 position 0 0"));
        Settled(QSize());
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QSize size;
    static inline QString background;
};

} // namespace

TEST_F(WlrScreenCopyTest, EveryTransformAndScaleReadsAsGrimShowsIt)
{
    for (const char* setting :
         {"transform normal scale 1", "transform 90", "transform 180", "transform 270",
          "transform flipped", "transform flipped-90", "transform flipped-180",
          "transform flipped-270", "transform normal scale 2", "transform 90 scale 2"}) {
        SCOPED_TRACE(setting);
        Sway(QStringLiteral("output HEADLESS-1 %1").arg(QLatin1String(setting)));
        const bool turned =
            QByteArray(setting).contains("90") || QByteArray(setting).contains("270");
        const QImage grim = Settled(turned ? size.transposed() : size);
        ASSERT_FALSE(grim.isNull());
        // A reader made after the change, and one kept from before, read the same.
        std::unique_ptr<TWlrScreenReader> reader = TWlrScreenReader::Open();
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->ScreenSize(), grim.size());
        const QImage all = reader->Grab(QRect(QPoint(0, 0), grim.size()));
        EXPECT_TRUE(all == grim);
        const QRect part(37, 53, 301, 199);
        EXPECT_TRUE(reader->Grab(part) == grim.copy(part));
    }
}

TEST_F(WlrScreenCopyTest, OffTheOutputIsBlackAndTooLargeIsAnErrorWithoutAnyRead)
{
    std::unique_ptr<TWlrScreenReader> reader = TWlrScreenReader::Open();
    ASSERT_TRUE(reader);
    const QImage grim = Settled(size);
    const QRect across(size.width() - 50, -20, 100, 60);
    QImage expected(across.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    QPainter(&expected).drawImage(QPoint(0, 20), grim.copy(size.width() - 50, 0, 50, 40));
    EXPECT_TRUE(reader->Grab(across) == expected);
    const QImage away = reader->Grab(QRect(-100000, 5, 10, 10));
    ASSERT_EQ(away.size(), QSize(10, 10));
    EXPECT_EQ(away.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_THROW(reader->Grab(QRect(0, 0, 40000, 10)), Exception);
    EXPECT_THROW(reader->Grab(QRect(0, 0, 30000, 30000)), Exception);
    EXPECT_TRUE(reader->Grab(QRect()).isNull());
    // Still good after the refusals.
    EXPECT_TRUE(reader->Grab(QRect(QPoint(0, 0), size)) == grim);
}

TEST_F(WlrScreenCopyTest, ASecondOutputLiesWhereTheLayoutPutsIt)
{
    if (qEnvironmentVariable("SNAP_SECOND_OUTPUT") != QLatin1String("1"))
        return; // the layout keeps the output for good: run last, on its own
    std::unique_ptr<TWlrScreenReader> before = TWlrScreenReader::Open();
    ASSERT_TRUE(before);
    Sway(QStringLiteral("create_output"));
    Sway(QStringLiteral("output HEADLESS-1 position 0 0"));
    Sway(QStringLiteral("output HEADLESS-2 resolution 640x480 position %1 0").arg(size.width()));
    const QImage grim = Settled(QSize(size.width() + 640, size.height()));
    ASSERT_EQ(grim.size(), QSize(size.width() + 640, size.height()));
    std::unique_ptr<TWlrScreenReader> reader = TWlrScreenReader::Open();
    ASSERT_TRUE(reader);
    // The primary is the first output, Qt's primary screen; a reader from before sees the new
    // output too.
    EXPECT_EQ(reader->ScreenSize(), size);
    for (TWlrScreenReader* r : {reader.get(), before.get()}) {
        EXPECT_TRUE(r->Grab(QRect(QPoint(0, 0), grim.size())) == grim);
        const QRect across(size.width() - 100, size.height() / 2, 300, 200);
        EXPECT_TRUE(r->Grab(across) == grim.copy(across));
    }

    // The second output at the layout's 0,0, the first beside it: still the first, as Qt (and
    // with it the program's windows and monitors) takes it, the other one left of it.
    Sway(QStringLiteral("output HEADLESS-2 position 0 0"));
    Sway(QStringLiteral("output HEADLESS-1 position 640 0"));
    QElapsedTimer t;
    t.start();
    while (QGuiApplication::primaryScreen()->geometry().topLeft() != QPoint(640, 0) &&
           t.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().topLeft(), QPoint(640, 0));
    const QImage moved = Settled(grim.size());
    ASSERT_FALSE(moved == grim);
    for (TWlrScreenReader* r : {reader.get(), before.get()}) {
        EXPECT_EQ(r->ScreenSize(), size);
        EXPECT_TRUE(r->Grab(QRect(QPoint(-640, 0), moved.size())) == moved);
        EXPECT_TRUE(r->Grab(QRect(QPoint(0, 0), size)) == moved.copy(QRect(QPoint(640, 0), size)));
    }
}

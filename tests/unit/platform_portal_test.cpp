// The portal's still cut to the primary monitor, and the portal's file: read once, removed
// only when the portal made it for this request, never through a link or from a pipe.

#include "platform/wayland/PortalScreenReader.h"
#include "toolkit/core/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace snap;

namespace {

// Each pixel's colour tells where it came from, so a cut taken from the wrong place cannot match
// by luck nearby. Red is x, green is y and blue is x + y, each modulo 256: the pixel at 100,190 is
// (100, 190, 34), since 290 wraps to 34.
QImage Numbered(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, (x + y) & 255));
    return img;
}

} // namespace

TEST(PortalStill, ThePrimaryMonitorsPartOfAStillOfEveryScreen)
{
    struct TCase {
        const char* name;
        QSize still;
        QList<QRect> screens;
        int primary;
        QRect part;
    };
    // The still spans the box round all the screens, so the primary's part is its offset from that
    // box's corner, scaled to the still. With a screen at -1024, the primary at 0 starts at 0 -
    // (-1024) = 1024. A 2560-wide still of a 1280-wide layout doubles every length.
    const TCase cases[] = {
        {"one screen", {1280, 800}, {{0, 0, 1280, 800}}, 0, {0, 0, 1280, 800}},
        {"primary on the right",
         {2560, 800},
         {{0, 0, 1280, 800}, {1280, 0, 1280, 800}},
         1,
         {1280, 0, 1280, 800}},
        {"a screen left of the origin",
         {2304, 1024},
         {{0, 0, 1280, 1024}, {-1024, 0, 1024, 768}},
         0,
         {1024, 0, 1280, 1024}},
        {"still at twice the layout's scale",
         {2560, 1600},
         {{0, 0, 1280, 800}},
         0,
         {0, 0, 2560, 1600}},
        {"no screens known", {640, 480}, {}, 0, {0, 0, 640, 480}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TPortalScreenReader::PrimaryPart(c.still, c.screens, c.primary), c.part)
            << c.name;
}

TEST(PortalStill, ARectanglePartlyOffTheScreenIsFullSizeAndBlackOffIt)
{
    const QImage still = Numbered({300, 200});
    const QRect part(100, 0, 200, 200); // the primary monitor: the right two thirds
    // The wanted rectangle is relative to the monitor, not to the still. Monitor x 0 falls in
    // column 10 of the cut and at x 100 of the still; monitor y 200, the first row below the
    // screen, falls in row 10.
    const QImage cut = TPortalScreenReader::Cut(still, part, QRect(-10, 190, 20, 20));
    ASSERT_EQ(cut.size(), QSize(20, 20));
    EXPECT_EQ(cut.pixel(0, 0), qRgb(0, 0, 0)); // left of the monitor: not the other one's
    EXPECT_EQ(cut.pixel(10, 0), still.pixel(100, 190));
    EXPECT_EQ(cut.pixel(19, 9), still.pixel(109, 199));
    EXPECT_EQ(cut.pixel(19, 10), qRgb(0, 0, 0)); // below the screen
    const QImage far = TPortalScreenReader::Cut(still, part, QRect(5000, 5000, 4, 4));
    QImage black(4, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_TRUE(far == black);
    // That size would need 1.6 billion pixels, 6.4 GB at four bytes each, so the request has to
    // end in an exception.
    EXPECT_THROW(TPortalScreenReader::Cut(still, part, QRect(QPoint(0, 0), QSize(40000, 40000))),
                 Exception);
    EXPECT_TRUE(TPortalScreenReader::Cut(still, QRect(0, 0, 300, 200), QRect(0, 0, 300, 200)) ==
                still);
}

class PortalFileTest : public ::testing::Test {
protected:
    // The file is closed when f goes out of scope, so its bytes are written out before the path is
    // handed to a reader.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Whole seconds, rounded down: a file written later in the same second never looks older than
    // the start time.
    static double Now() { return double(::time(nullptr)); }
    QTemporaryDir dir;
};

TEST_F(PortalFileTest, AFileMadeForTheRequestIsReadAndRemoved)
{
    const double start = Now();
    const QString path = Write("out.png", "pixels");
    EXPECT_EQ(TakePortalFile(path, start), "pixels");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PortalFileTest, AnOlderFileTheAnswerNamesIsReadButKept)
{
    const QString path = Write("Screenshot.png", "a user's picture");
    // Both the access and the modification time are set far back, which makes the file older than
    // the request.
    utimbuf old{1000000000, 1000000000};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &old), 0);
    EXPECT_EQ(TakePortalFile(path, Now()), "a user's picture");
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(PortalFileTest, ALinkAPipeOrNothingIsRefusedAndNothingIsRemoved)
{
    const double start = Now();
    const QString target = Write("precious.txt", "keep me");
    const QString link = dir.filePath(QStringLiteral("out.png"));
    // The target is written after the start time, so its age would allow removal; the refusal has
    // to come from the link itself.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_THROW(TakePortalFile(link, start), Exception);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading normally blocks until someone writes, and nobody does here: a
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(TakePortalFile(fifo, start), Exception); // and does not wait for a writer
    EXPECT_THROW(TakePortalFile(dir.filePath(QStringLiteral("none.png")), start), Exception);
    EXPECT_THROW(TakePortalFile(dir.path(), start), Exception);
}

// The wait before a capture, seen as the window manager sees the program: its title counts
// down the whole seconds left while the program is off the screen, and is given back after.

#include "MainWindowX11Fixture.h"

#include "formats/graphics/Bitmap.h"
#include "support/ImageWindows.h"
#include "toolkit/forms/Image.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace snap;

namespace {

class CountdownX11 : public x11test::TMainWindowTest {
protected:
    void BeforeCreate() override
    {
        QFile ini(folder.path() + "/Snapholme.Ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Program Options]\nDelay Time=6000\nFile Directory=/tmp\n");
    }
    void SetUp() override
    {
        if (!x11test::HaveTool("xdotool") || !x11test::HaveTool("xprop"))
            GTEST_SKIP() << "xdotool or xprop is not installed";
        TMainWindowTest::SetUp();
    }
    // The title as the window manager reads it.
    QString NetWmName() const
    {
        const QString out =
            x11test::Run("xprop", {"-id", QString::number(form->winId()), "_NET_WM_NAME"});
        const qsizetype quote = out.indexOf('"');
        return quote < 0 ? out.trimmed() : out.mid(quote + 1).section('"', 0, 0);
    }
};

} // namespace

TEST_F(CountdownX11, TheTitleCountsDownTheSecondsBeforeTheCaptureAndComesBackExactly)
{
    ASSERT_EQ(NetWmName(), "Snapholme32 Lite");
    const QRect frame = x11test::OuterFrame(form->winId());
    QStringList seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString title = NetWmName();
        if (seen.isEmpty() || seen.last() != title)
            seen << title;
    });
    poll.start(50);
    ASSERT_TRUE(CaptureByHotKey("F7", nullptr));
    poll.stop();
    seen << NetWmName();
    // Each second is seen (the poll is far quicker than a second), in order, and the exact
    // title follows.
    const QStringList expected{"Snapholme32 Lite - 3", "Snapholme32 Lite - 2",
                               "Snapholme32 Lite - 1", "Snapholme32 Lite"};
    QStringList counted;
    for (const QString& t : seen)
        if (t.startsWith("Snapholme32 Lite - ") && (counted.isEmpty() || counted.last() != t))
            counted << t;
    counted << seen.last();
    EXPECT_EQ(counted, expected) << seen.join(" | ").toStdString();

    // The program was off the screen: where its window stood the capture shows what lies
    // behind it, the one colour of the root.
    TMDIChild* child = snaptest::NewestImageWindow(*form);
    ASSERT_NE(child, nullptr);
    const auto* bitmap = dynamic_cast<const TBitmap*>(child->Image1->Picture().Graphic());
    ASSERT_NE(bitmap, nullptr);
    const QImage where = bitmap->Image()
                             .convertToFormat(QImage::Format_RGB32)
                             .copy(frame.intersected(QRect(QPoint(0, 0), bitmap->Image().size())));
    ASSERT_FALSE(where.isNull());
    const QRgb root = where.pixel(0, 0);
    int other = 0;
    for (int y = 0; y < where.height(); ++y)
        for (int x = 0; x < where.width(); ++x)
            other += where.pixel(x, y) != root;
    EXPECT_EQ(other, 0) << "the main window is in the captured pixels";
}

// The overlay over all monitors when Qt scales the user interface (here by 2): it still covers
// both monitors in device pixels, wherever the primary stands, and selects in device pixels.

#include "X11TestSupport.h"

#include "capture/CaptureSpace.h"
#include "capture/capture2.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenReader.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using snap::TRect;

namespace {

// Before the test program's QApplication exists.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

QString N(int v)
{
    return QString::number(v);
}

} // namespace

TEST(ScaledMonitors, TheOverlayCoversBothMonitorsInDevicePixels)
{
    ASSERT_TRUE(scaled);
    if (!x11test::HaveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "xdotool is not installed";
    snap::TX11Monitors monitors;
    const QList<snap::TMonitor> list = monitors.Monitors();
    if (list.size() != 2)
        GTEST_SKIP() << "needs a screen split into two monitors (scripts/run-x11-tests.sh)";
    snap::TX11ScreenReader reader;
    snap::TScreen screen;
    screen.SetSizeSource([&] { return reader.ScreenSize(); });
    const snap::TCaptureSpace space =
        snap::TCaptureSpace::Choose(snap::TCaptureOn::AllMonitors, list, {}, reader.ScreenSize());
    // On the root: the primary's top-left is where the reader counts from.
    x11test::TOtherClient other;
    const QRect root(QPoint(0, 0), other.ScreenSize());
    const QPoint primaryOnRoot = -space.Bounds().topLeft();
    ASSERT_EQ(space.Bounds().translated(primaryOnRoot), root);

    snap::TForm2 form(reader, space);
    // Across the seam, in device pixels from the primary's top-left.
    const QRect seam =
        list[0].Geometry.x() < list[1].Geometry.x() ? list[0].Geometry : list[1].Geometry;
    const QPoint from(seam.right() - 99, 301), to(seam.right() + 151, 403);
    QRect onScreen;
    QTimer::singleShot(0, &form, [&] {
        ASSERT_TRUE(x11test::WaitUntil(
            [&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
        ASSERT_TRUE(x11test::WaitUntil([&] { return QWidget::mouseGrabber() == &form; }));
        onScreen = x11test::FrameGeometry(form.winId());
        const QPoint a = from + primaryOnRoot, b = to + primaryOnRoot;
        x11test::Run(QStringLiteral("xdotool"), {"mousemove", N(a.x()), N(a.y()), "mousedown", "1",
                                                 "mousemove", N(b.x()), N(b.y())});
        EXPECT_TRUE(x11test::WaitUntil([&] {
            return form.SelectionRect == TRect{from.x(), from.y(), to.x(), to.y()};
        })) << form.SelectionRect.Left
            << "," << form.SelectionRect.Top << "," << form.SelectionRect.Right << ","
            << form.SelectionRect.Bottom;
        x11test::Run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    QTimer::singleShot(15000, &form, [&] { form.done(-1); });
    EXPECT_EQ(form.ShowModal(), snap::mrOk);
    EXPECT_EQ(onScreen, root) << onScreen.x() << "," << onScreen.y() << " " << onScreen.width()
                              << "x" << onScreen.height();
}

// Capture Window or Control without any session or accessibility bus: another program's window
// is its X window, found at once, and no bus is started behind the user's back.

#include "X11TestSupport.h"

#include "platform/x11/X11WindowLocator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace snap;

namespace {

// Whether some client owns a selection whose name starts with prefix (libdbus's autolaunched
// session bus announces itself as _DBUS_SESSION_BUS_SELECTION_<user>_<machine>).
bool BusSelectionOwned(x11test::TOtherClient& other)
{
    const QString machine = [] {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile f(QString::fromLatin1(path));
            if (f.open(QIODevice::ReadOnly))
                return QString::fromLatin1(f.readAll()).trimmed();
        }
        return QString();
    }();
    const QByteArray name = QStringLiteral("_DBUS_SESSION_BUS_SELECTION_%1_%2")
                                .arg(qEnvironmentVariable("USER", QStringLiteral("root")), machine)
                                .toLatin1();
    auto* reply = xcb_get_selection_owner_reply(
        other.Connection(),
        xcb_get_selection_owner(other.Connection(), other.Atom(name.constData())), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

} // namespace

TEST(LocatorNoBus, AGtkWindowIsItsXWindowAndNoBusIsStarted)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        !qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
        GTEST_SKIP() << "a bus is set in the environment";
    QProcess gtk;
    gtk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NO_AT_BRIDGE", "1"); // the program itself stays off any bus
    env.insert("GDK_BACKEND", "x11");
    gtk.setProcessEnvironment(env);
    gtk.start("/usr/bin/python3",
              {SNAP_SOURCE_DIR "/tests/apps/gtk_button_window.py", "nobus-gtk", "100", "100"});
    unsigned long window = 0;
    ASSERT_TRUE(x11test::WaitUntil(
        [&] {
            window = x11test::Run("xdotool", {"search", "--onlyvisible", "--name", "^nobus-gtk$"})
                         .section('\n', 0, 0)
                         .toULong();
            return window != 0;
        },
        10000));
    x11test::TOtherClient other;
    // Up once its button shows where it belongs.
    ASSERT_TRUE(x11test::WaitFor(
        [&] {
            const QPoint client = x11test::WindowInfoGeometry(window, false).topLeft();
            return other.Shows(QRect(client + QPoint(40, 30), QSize(120, 50)),
                               qRgb(0xc0, 0x00, 0xc0));
        },
        "the program's button on the screen", 10000));
    ASSERT_FALSE(BusSelectionOwned(other));

    TX11WindowLocator locator, plain(false);
    const QRect frame = plain.GetWindowRect(window);
    QElapsedTimer clock;
    clock.start();
    const QRect r = locator.GetWindowRect(locator.WindowFromPoint(frame.center()));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(r, frame);
    // libdbus starts a bus within the call that asks for it, and the bus has taken its
    // selection before the call returns.
    EXPECT_FALSE(BusSelectionOwned(other));
    gtk.kill();
    gtk.waitForFinished(5000);
}

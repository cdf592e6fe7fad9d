// The session is what the display server is, not what the environment says: an X server that is
// not XWayland is an X11 session, also with a stray WAYLAND_DISPLAY, and everything can be
// captured there.

#include "platform/loader/PlatformLoader.h"
#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// Sets variables for one test and puts them back.
class TEnvironment {
public:
    void Set(const char* name, const QByteArray& value)
    {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    void Unset(const char* name)
    {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv(name);
    }
    ~TEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct TSaved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<TSaved> saved_;
};

} // namespace

TEST(Session, AStrayWaylandDisplayDoesNotTurnAnX11SessionIntoAWaylandOne)
{
    TEnvironment env;
    env.Set("WAYLAND_DISPLAY", "wayland-0");
    env.Set("XDG_SESSION_TYPE", "wayland");
    EXPECT_FALSE(x11::IsXWayland());
    EXPECT_EQ(DetectSession(), "x11");

    TPlatformServices services = LoadPlatformServices();
    EXPECT_EQ(services.Capabilities.Session, "x11");
    EXPECT_TRUE(services.Capabilities.GlobalHotKeys);
    for (TCaptureKind kind :
         {TCaptureKind::Desktop, TCaptureKind::Area, TCaptureKind::Window, TCaptureKind::Icon})
        EXPECT_TRUE(services.Capabilities.CanCapture(kind));
    const QImage image = services.Screen->Grab(QRect(0, 0, 16, 8));
    EXPECT_EQ(image.size(), QSize(16, 8));
}

TEST(Session, WithNoPlatformAskedForTheProgramRunsOnAnXServerThatAnswers)
{
    TEnvironment env;
    env.Unset("QT_QPA_PLATFORM");
    TDisplayEnvironment display;
    display.X11Display = qEnvironmentVariable("DISPLAY");
    display.WaylandDisplay = QStringLiteral("no-such-socket"); // a stray one changes nothing
    ChooseQtPlatform(display);
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
}

TEST(Session, APlatformTheUserAskedForIsKept)
{
    TEnvironment env;
    env.Set("QT_QPA_PLATFORM", "offscreen");
    TDisplayEnvironment display = TDisplayEnvironment::FromProcess(0, nullptr);
    ChooseQtPlatform(display);
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
}

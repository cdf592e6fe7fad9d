// The two buttons at the ends of the menu bar as a screen reader meets them: the real program,
// on the accessibility bus of the test script's own (label x11a11y), read and pressed from this
// process through AT-SPI, and focused with the real keyboard.

#include "X11TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The AT-SPI calls that return an accessible here hand over a reference, and a TAcc gives it back
// on every way out of a scope.
struct TUnref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
using TAcc = std::unique_ptr<AtspiAccessible, TUnref>;

// A failed call, for instance on an object that has gone, reads as an empty name. The returned
// string belongs to the caller and is released with g_free.
QString NameOf(AtspiAccessible* a)
{
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(a, &error);
    g_clear_error(&error);
    const QString out = QString::fromUtf8(name ? name : "");
    g_free(name);
    return out;
}

// The first object below root whose name is name, searched depth first.
TAcc Find(AtspiAccessible* root, const QString& name, int depth = 0)
{
    // Root's children are looked at with depth 0, so the search goes 13 levels down at the most.
    // This bounds the calls over the bus, as each object costs several.
    if (depth > 12)
        return nullptr;
    GError* error = nullptr;
    const int n = atspi_accessible_get_child_count(root, &error);
    // GLib wants the error pointer null before the next call that may set it, so it is cleared
    // after each one.
    g_clear_error(&error);
    for (int i = 0; i < n; ++i) {
        TAcc child(atspi_accessible_get_child_at_index(root, i, &error));
        g_clear_error(&error);
        // An object can vanish between the count and the fetch; it is passed over and the search
        // goes on.
        if (!child)
            continue;
        // A child is compared before its own descendants; root's own name is not compared at all.
        if (NameOf(child.get()) == name)
            return child;
        if (TAcc deeper = Find(child.get(), name, depth + 1))
            return deeper;
    }
    return nullptr;
}

// Global because the listener is registered without user data. It fills only while the GLib main
// context is iterated, which the focus test does by hand.
QStringList gFocused;

// The state change carries 1 when the focus arrives and 0 when it leaves; only arrivals are kept,
// in order and with repeats.
void OnFocus(const AtspiEvent* event)
{
    if (event->detail1 == 1 && event->source)
        gFocused.append(NameOf(event->source));
}

class CornerButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            << "needs the session bus the test script starts";
        // The library answers 0 when it starts and 1 when it was already running, as it is for the
        // second test in this process.
        ASSERT_EQ(atspi_init() <= 1, true);
        const QString exe = folder.path() + QStringLiteral("/snapholme32");
        ASSERT_TRUE(QFile::copy(QStringLiteral(SNAP_BINARY_DIR "/src/snapholme32"), exe));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        // These two variables make Qt put its objects on the bus without waiting for a screen
        // reader to announce itself.
        env.insert("QT_ACCESSIBILITY", "1");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("HOME", folder.path());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted());
        // Up once the window shows and the program's objects are on the bus.
        ASSERT_TRUE(x11test::WaitFor(
            [&] {
                // xdotool prints one window id to a line and the first is taken. No output
                // converts to 0, which keeps the wait going. The anchored pattern leaves out
                // windows whose title merely contains the name.
                window = x11test::Run("xdotool",
                                      {"search", "--onlyvisible", "--name", "^Snapholme32 Lite$"})
                             .section('\n', 0, 0)
                             .toULong();
                // Fetched anew at each try, because the program may join the bus after its window
                // shows. Finding the button proves that the menu bar's objects are there too, not
                // just the application.
                app = App();
                return window != 0 && app && Find(app.get(), "Roll up");
            },
            "the program's window and its roll-up button on the accessibility bus", 20000));
    }
    void TearDown() override
    {
        // Runs after a failed SetUp as well, when app may be null. The reference is dropped while
        // the program still runs, and the wait after the kill lets the process end before its
        // folder is removed.
        app.reset();
        program.kill();
        program.waitForFinished(5000);
    }
    TAcc App() const
    {
        TAcc desktop(atspi_get_desktop(0));
        GError* error = nullptr;
        const int n = atspi_accessible_get_child_count(desktop.get(), &error);
        g_clear_error(&error);
        for (int i = 0; i < n; ++i) {
            TAcc a(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
            g_clear_error(&error);
            // The desktop's children are the applications on the bus. The process id picks out the
            // one started by this test, whatever others are running.
            if (a &&
                atspi_accessible_get_process_id(a.get(), &error) == guint(program.processId())) {
                g_clear_error(&error);
                // Without the cache each name is asked of the program again; a stored "Roll up"
                // could otherwise hide the change to "Roll down".
                atspi_accessible_set_cache_mask(a.get(), ATSPI_CACHE_NONE);
                return a;
            }
            g_clear_error(&error);
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the folder goes last, after the process that runs
    // from it.
    QTemporaryDir folder;
    QProcess program;
    unsigned long window = 0;
    TAcc app;
};

TEST_F(CornerButtons, AreNamedPushButtonsThatAScreenReaderCanPress)
{
    TAcc roll = Find(app.get(), "Roll up");
    ASSERT_TRUE(roll);
    GError* error = nullptr;
    EXPECT_EQ(atspi_accessible_get_role(roll.get(), &error), ATSPI_ROLE_PUSH_BUTTON);
    g_clear_error(&error);
    TAcc system = Find(app.get(), "System menu");
    ASSERT_TRUE(system) << "the system-menu button is not on the bus";
    // The button opens a menu, and either role tells a screen reader that it can be pressed.
    const AtspiRole systemRole = atspi_accessible_get_role(system.get(), &error);
    g_clear_error(&error);
    EXPECT_TRUE(systemRole == ATSPI_ROLE_PUSH_BUTTON || systemRole == ATSPI_ROLE_PUSH_BUTTON_MENU)
        << atspi_role_get_name(systemRole);

    // Pressed through the bus: the window rolls up and the button says what it does now.
    AtspiAction* action = atspi_accessible_get_action_iface(roll.get());
    ASSERT_NE(action, nullptr);
    ASSERT_GE(atspi_action_get_n_actions(action, &error), 1);
    EXPECT_TRUE(atspi_action_do_action(action, 0, &error));
    g_clear_error(&error);
    g_object_unref(action);
    // The same accessible object is read again, so the button must change its name in place, not
    // be replaced by another.
    EXPECT_TRUE(x11test::WaitFor([&] { return NameOf(roll.get()) == "Roll down"; },
                                 "the pressed button to read Roll down"));
}

TEST_F(CornerButtons, ReportTheFocusWhenTabReachesThem)
{
    AtspiEventListener* listener = atspi_event_listener_new_simple(OnFocus, nullptr);
    GError* error = nullptr;
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:state-changed:focused", &error));
    g_clear_error(&error);
    // The list outlives a test, so names left by an earlier one are dropped. Focus events from the
    // activation below do count, since they are delivered only once pump runs.
    gFocused.clear();
    x11test::Run("xdotool", {"windowactivate", "--sync", QString::number(window)});
    // Delivers whatever is waiting and returns at once, without blocking for more; OnFocus is
    // called from here.
    auto pump = [] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return false;
    };
    // Tab round the window (the focus may start on either button) until both have had the
    // focus: each focus event names its object.
    auto both = [] { return gFocused.contains("System menu") && gFocused.contains("Roll up"); };
    for (int i = 0; i < 40 && !both(); ++i) {
        // Each Tab waits for one more focus event before the next is sent, so the keys do not run
        // ahead of the reports. A Tab that reports nothing costs 1.5 seconds and the loop goes on,
        // up to 40 times, about a minute of waiting at worst.
        const qsizetype before = gFocused.size();
        x11test::Run("xdotool", {"key", "--window", QString::number(window), "Tab"});
        x11test::WaitUntil(
            [&] {
                pump();
                return gFocused.size() > before;
            },
            1500);
    }
    EXPECT_TRUE(both()) << "focus reported for: " << gFocused.join(", ").toStdString();
    // Deregistered with the same event name before the reference is dropped, so that no later
    // event reaches a freed listener.
    atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
    g_object_unref(listener);
}

} // namespace

// The main window's hot keys on the real X server: a key another client holds at start is said
// in the hint panel and becomes the program's within a few seconds of that client letting go (a
// second instance after the first quits); a key chosen in Capture Options works from another
// focused program and the old F7 no longer does.

#include "MainWindowX11Fixture.h"

#include "toolkit/components/SysHot.h"
#include "toolkit/forms/StatusBar.h"

#include <QFile>
#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

namespace {

xcb_keycode_t KeyCode(x11test::TOtherClient& client, xcb_keysym_t sym)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(client.Connection());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

class HotKeysX11Test : public x11test::TMainWindowTest {
protected:
    void BeforeCreate() override
    {
        QFile ini(folder.path() + "/Snapholme.Ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Program Options]\nDelay Time=0\n" + Keys());
    }
    virtual QByteArray Keys() const { return {}; }
    QString Hint() const
    {
        return qobject_cast<snap::TStatusBar*>(form->statusBar())->PanelText(0);
    }
    // Another program's window with the focus.
    void FocusOther()
    {
        const xcb_window_t w = other.CreateWindow(0, QRect(10, 10, 200, 100), false);
        ASSERT_TRUE(x11test::WaitFor([&] { return other.Viewable(w); }, "the other window"));
        other.Focus(w);
        ASSERT_TRUE(x11test::WaitFor([&] { return !form->isActiveWindow(); },
                                     "the main window to lose the focus"));
    }
    x11test::TOtherClient other;
};

class HotKeyHeldX11Test : public HotKeysX11Test {
protected:
    void BeforeCreate() override
    {
        HotKeysX11Test::BeforeCreate();
        holder = std::make_unique<x11test::TOtherClient>();
        ASSERT_TRUE(holder->GrabKey(KeyCode(*holder, XK_F7), 0));
    }
    std::unique_ptr<x11test::TOtherClient> holder; // the first instance
};

class ChosenKeyX11Test : public HotKeysX11Test {
protected:
    QByteArray Keys() const override { return "[Capture Options]\nDesktop Key=Ctrl+Shift+F5\n"; }
};

} // namespace

TEST_F(HotKeyHeldX11Test, SaidAtStartAndTakenOverSoonAfterTheOtherLetsGo)
{
    if (!x11test::HaveTool("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    EXPECT_EQ(Hint(), "F7 is held by another program or the desktop's key settings: it captures "
                      "only while Snapholme32 has the focus");
    holder.reset();
    ASSERT_TRUE(
        x11test::WaitFor([&] { return Hint() == "F7 is free again: it captures from any program"; },
                         "the program to take F7 over", 3 * snap::TSysHotKey::RetryInterval));
    FocusOther();
    x11test::Run("xdotool", {"key", "F7"});
    EXPECT_TRUE(x11test::WaitFor([&] { return form->MDIChildCount() == 1; }, "the capture"));
}

TEST_F(ChosenKeyX11Test, TheChosenKeyCapturesFromAnotherProgramAndF7NoLonger)
{
    if (!x11test::HaveTool("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    FocusOther();
    x11test::Run("xdotool", {"key", "F7"});
    ASSERT_TRUE(x11test::CaughtUp());
    EXPECT_EQ(form->MDIChildCount(), 0) << "F7 went to the focused program";
    // And it is free for that program to take.
    x11test::TOtherClient taker;
    EXPECT_TRUE(taker.GrabKey(KeyCode(taker, XK_F7), 0));
    x11test::Run("xdotool", {"key", "ctrl+shift+F5"});
    EXPECT_TRUE(x11test::WaitFor([&] { return form->MDIChildCount() == 1; }, "the capture"));
}

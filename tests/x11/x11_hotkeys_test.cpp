// System-wide hot keys against a real X server, with keys sent by xdotool while a window of
// another client has the focus.

#include "X11TestSupport.h"

#include "platform/x11/X11HotKeys.h"
#include "toolkit/components/SysHot.h"

#include <QList>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb_keysyms.h>

using snap::TX11HotKeys;
using x11test::TOtherClient;

namespace {

// A key's place here is the index the tests register it under and expect back: F7 is 0, F8 is 1,
// F9 is 2 and F10 is 3.
const int Keys[] = {Qt::Key_F7, Qt::Key_F8, Qt::Key_F9, Qt::Key_F10};

// Each space-separated word becomes its own argument, so one string can chain several xdotool
// commands, as in "keydown F7 sleep 1 keyup F7".
void Send(const char* keys)
{
    int code = -1;
    x11test::Run(QStringLiteral("xdotool"), QString::fromLatin1(keys).split(QLatin1Char(' ')),
                 &code);
    // A failed assertion returns from Send only: the test is marked failed, but the calling code
    // runs on.
    ASSERT_EQ(code, 0) << "xdotool " << keys;
}

// Key grabs take key codes, not keysyms, so the keysym is looked up in the server's keyboard
// mapping. The first matching code is used; 0 means that no key carries the keysym.
xcb_keycode_t KeyCode(TOtherClient& client, xcb_keysym_t sym)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(client.Connection());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    // The caller owns the code list, which is plain malloc memory, while the symbol table has its
    // own release function.
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

// The pointer reply's mask holds the modifiers in force, locks included, along with any pressed
// mouse buttons. A failed query reads as 0.
std::uint16_t ModifierState(TOtherClient& client)
{
    auto* r = xcb_query_pointer_reply(
        client.Connection(), xcb_query_pointer(client.Connection(), client.Root()), nullptr);
    const std::uint16_t mask = r ? r->mask : 0;
    std::free(r);
    return mask;
}

// Gives the focus to a window on a separate X connection before each test, so the keys sent are
// not simply delivered to a focused window of ours.
class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        focus_ = other_.CreateWindow(0, QRect(300, 300, 200, 100), true);
        other_.Focus(focus_);
    }

    // Presses keys and gives what arrived once Qt has handled every event the keys made.
    QList<int> PressAndCollect(TX11HotKeys& hotKeys, const char* keys, int expected)
    {
        QList<int> got;
        auto c = QObject::connect(&hotKeys, &TX11HotKeys::HotKey, [&](int i) { got << i; });
        Send(keys);
        // The expected count is a minimum that ends the wait. With 0 it is met at once, and only
        // the event round trip below gives an unwanted hot key time to show up. Surplus ones stay
        // in the list, so the caller's comparison fails on them.
        EXPECT_TRUE(x11test::WaitFor([&] { return got.size() >= expected; }, "the hot keys"));
        EXPECT_TRUE(x11test::XEventsHandled());
        // The lambda refers to the local list, so it must be disconnected before this function
        // returns; hotKeys lives on and may emit again.
        QObject::disconnect(c);
        return got;
    }

    TOtherClient other_;
    xcb_window_t focus_ = 0;
};

} // namespace

TEST_F(HotKeyTest, EachKeyReachesItsIndexOnceWhileAnotherClientHasTheFocus)
{
    TX11HotKeys hotKeys;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(hotKeys.Register(i, Keys[i])) << i;
    const char* presses[] = {"key F7", "key F8", "key F9", "key F10"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PressAndCollect(hotKeys, presses[i], 1), QList<int>{i}) << presses[i];
    // Several presses, several events, in order.
    EXPECT_EQ(PressAndCollect(hotKeys, "key F10 F7 F7", 3), (QList<int>{3, 0, 0}));
}

TEST_F(HotKeyTest, KeysWorkWithNumLockAndCapsLockOn)
{
    // Lock state belongs to the server and would carry over into later tests, so the last check
    // compares against this value to show that both locks were put back.
    const std::uint16_t before = ModifierState(other_);
    TX11HotKeys hotKeys;
    ASSERT_TRUE(hotKeys.Register(1, Qt::Key_F8));
    Send("key Num_Lock");
    // Without this check a Num Lock key that does nothing would turn the next press into a repeat
    // of the plain case. The three presses then cover Num Lock alone, both locks, and Caps Lock
    // alone.
    ASSERT_NE(ModifierState(other_), before) << "Num Lock did not change the modifier state";
    EXPECT_EQ(PressAndCollect(hotKeys, "key F8", 1), QList<int>{1});
    Send("key Caps_Lock");
    EXPECT_EQ(PressAndCollect(hotKeys, "key F8", 1), QList<int>{1});
    Send("key Num_Lock");
    EXPECT_EQ(PressAndCollect(hotKeys, "key F8", 1), QList<int>{1});
    Send("key Caps_Lock");
    EXPECT_EQ(ModifierState(other_), before);
}

TEST_F(HotKeyTest, HeldKeyFiresOnce)
{
    TX11HotKeys hotKeys;
    ASSERT_TRUE(hotKeys.Register(0, Qt::Key_F7));
    // Long enough for the server's autorepeat to start.
    EXPECT_EQ(PressAndCollect(hotKeys, "keydown F7 sleep 1 keyup F7", 1), QList<int>{0});
    // The release must have ended the held state, or this second press would be swallowed as one
    // more repeat.
    EXPECT_EQ(PressAndCollect(hotKeys, "key F7", 1), QList<int>{0});
}

TEST_F(HotKeyTest, KeyHeldByAnotherClientIsRefusedWholeAndTheOthersStillWork)
{
    const xcb_keycode_t f9 = KeyCode(other_, XK_F9);
    TOtherClient holder;
    // Only F9 without modifiers is taken. Its variants with a lock on are still free, yet Register
    // must refuse the key as a whole.
    ASSERT_TRUE(holder.GrabKey(f9, 0));

    TX11HotKeys hotKeys;
    EXPECT_FALSE(hotKeys.Register(2, Qt::Key_F9));
    EXPECT_TRUE(hotKeys.Register(1, Qt::Key_F8));
    // The variants we did get for F9 were given back: a third client can take them.
    TOtherClient third;
    EXPECT_TRUE(third.GrabKey(f9, XCB_MOD_MASK_LOCK));

    // F9 goes first, so waiting for F8's index also covers it: a wrongly delivered F9 would give
    // 2, 1 instead of 1.
    EXPECT_EQ(PressAndCollect(hotKeys, "key F9 F8", 1), QList<int>{1});
}

TEST_F(HotKeyTest, UnregisterAllAndDestructionGiveTheKeysBack)
{
    const xcb_keycode_t f7 = KeyCode(other_, XK_F7);
    const xcb_keycode_t f8 = KeyCode(other_, XK_F8);
    {
        TX11HotKeys hotKeys;
        ASSERT_TRUE(hotKeys.Register(0, Qt::Key_F7));
        ASSERT_TRUE(hotKeys.Register(1, Qt::Key_F8));
        hotKeys.UnregisterAll();
        EXPECT_TRUE(PressAndCollect(hotKeys, "key F7", 0).isEmpty());
        // A grab fails while another client holds the same key and modifiers, so success here
        // shows that UnregisterAll released F7 while hotKeys still exists.
        TOtherClient taker;
        EXPECT_TRUE(taker.GrabKey(f7, 0));
        // Registers again after UnregisterAll, so that the end of the block has a live grab for
        // the destructor to release; the F8 grab below proves that it did.
        ASSERT_TRUE(hotKeys.Register(1, Qt::Key_F8));
    }
    TOtherClient taker;
    EXPECT_TRUE(taker.GrabKey(f8, 0));
}

TEST(HotKeyNames, QtKeysMapToKeySyms)
{
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_F1), std::uint32_t(XK_F1));
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_F10), std::uint32_t(XK_F10));
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_F12), std::uint32_t(XK_F12));
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_Print), std::uint32_t(XK_Print));
    // Letters map to the lower-case keysym: Qt::Key_Q has the code of capital Q, 0x51, while XK_q
    // is 0x71.
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_Q), std::uint32_t(XK_q));
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_Comma), std::uint32_t(XK_comma));
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_BracketLeft), std::uint32_t(XK_bracketleft));
    // A result of 0 means that the key has no mapping here, and Register refuses such a key, as
    // the end of this test shows.
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_unknown), 0u);
    EXPECT_EQ(TX11HotKeys::KeySymFor(Qt::Key_Menu), 0u);
    TX11HotKeys hotKeys;
    EXPECT_FALSE(hotKeys.Register(0, Qt::Key_unknown));
}

TEST_F(HotKeyTest, ComponentNumbersKeysInOrderAndStopsWhenInactive)
{
    auto service = std::make_shared<TX11HotKeys>();
    const xcb_keycode_t f9 = KeyCode(other_, XK_F9);
    TOtherClient holder;
    ASSERT_TRUE(holder.GrabKey(f9, 0));

    snap::TSysHotKey component(service);
    EXPECT_TRUE(component.Active());
    QList<int> got;
    component.OnHotKey = [&](int i) { got << i; };
    // A refused key still uses up its number: F9 gets 2 although it is held elsewhere, so F10
    // stays at 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(component.AddHotKey(Keys[i]), i);
    EXPECT_FALSE(component.IsRegistered(2)); // held elsewhere: noted, nothing said
    EXPECT_TRUE(component.IsRegistered(3));

    Send("key F10");
    ASSERT_TRUE(x11test::WaitUntil([&] { return !got.isEmpty(); }, 3000));
    EXPECT_EQ(got, QList<int>{3});

    component.SetActive(false);
    got.clear();
    Send("key F8");
    ASSERT_TRUE(x11test::XEventsHandled());
    EXPECT_TRUE(got.isEmpty());

    // The component remembers its keys while inactive: they are registered again under their old
    // indexes, with no new AddHotKey calls.
    component.SetActive(true);
    EXPECT_TRUE(component.IsRegistered(1));
    Send("key F8");
    ASSERT_TRUE(x11test::WaitUntil([&] { return !got.isEmpty(); }, 3000));
    EXPECT_EQ(got, QList<int>{1});
}

TEST_F(HotKeyTest, KeyAnotherClientHeldIsTakenOverSoonAfterItLetsGo)
{
    auto service = std::make_shared<TX11HotKeys>();
    const xcb_keycode_t f7 = KeyCode(other_, XK_F7);
    auto holder = std::make_unique<TOtherClient>();
    ASSERT_TRUE(holder->GrabKey(f7, 0));

    snap::TSysHotKey component(service);
    QList<int> got;
    // Keeps each call's list as a separate entry, so the comparison below also proves that the
    // callback ran exactly once, for index 0 alone.
    QList<QList<int>> takenOver;
    component.OnHotKey = [&](int i) { got << i; };
    component.OnTakenOver = [&](const QList<int>& indexes) { takenOver << indexes; };
    for (int i = 0; i < 4; ++i)
        component.AddHotKey(Keys[i]);
    ASSERT_EQ(component.Missing(), QList<int>{0});
    // While the other client holds it, the retries change nothing.
    EXPECT_TRUE(component.RetryMissing().isEmpty());

    holder.reset(); // the other program ends: its grabs go with its connection
    // RetryMissing is not called here, so the component has to retry by itself; three intervals
    // leave room for the key coming free partway through one.
    ASSERT_TRUE(x11test::WaitFor([&] { return component.IsRegistered(0); },
                                 "the freed F7 to be taken over",
                                 3 * snap::TSysHotKey::RetryInterval));
    EXPECT_EQ(takenOver, QList<QList<int>>{QList<int>{0}});
    EXPECT_TRUE(component.Missing().isEmpty());
    Send("key F7");
    ASSERT_TRUE(x11test::WaitFor([&] { return !got.isEmpty(); }, "F7"));
    EXPECT_EQ(got, QList<int>{0});
}

TEST_F(HotKeyTest, ChosenChordWorksFromAnotherProgramAndTheOldKeyNoLonger)
{
    auto service = std::make_shared<TX11HotKeys>();
    snap::TSysHotKey component(service);
    QList<int> got;
    component.OnHotKey = [&](int i) { got << i; };
    for (int i = 0; i < 4; ++i)
        component.AddHotKey(Keys[i]);
    // Key and modifiers share one int: Ctrl 0x04000000, Shift 0x02000000 and F5 0x01000034 combine
    // to 0x07000034.
    const int chord = (Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_F5).toCombined();
    // The list replaces the keys by position, so index 0 moves from F7 to the chord and the other
    // three keep their keys.
    component.SetKeys({chord, Qt::Key_F8, Qt::Key_F9, Qt::Key_F10});
    ASSERT_TRUE(component.IsRegistered(0));

    Send("key ctrl+shift+F5");
    ASSERT_TRUE(x11test::WaitFor([&] { return !got.isEmpty(); }, "Ctrl+Shift+F5"));
    EXPECT_EQ(got, QList<int>{0});
    // Not F5 alone nor with one of the two, and F7 is given back to the programs.
    got.clear();
    Send("key F5 ctrl+F5 F7");
    ASSERT_TRUE(x11test::XEventsHandled());
    EXPECT_TRUE(got.isEmpty());
    TOtherClient taker;
    EXPECT_TRUE(taker.GrabKey(KeyCode(other_, XK_F7), 0));
    // With Num Lock on the chord still works.
    Send("key Num_Lock");
    Send("key ctrl+shift+F5");
    // The list was cleared before the near misses and found empty after them, so what ends this
    // wait can only be the new press.
    ASSERT_TRUE(x11test::WaitFor([&] { return !got.isEmpty(); }, "Ctrl+Shift+F5 with Num Lock"));
    Send("key Num_Lock");
    EXPECT_EQ(got, QList<int>{0});
}

TEST_F(HotKeyTest, OneKeyAsPlainAndAsChordAreTwoKeys)
{
    TX11HotKeys hotKeys;
    ASSERT_TRUE(hotKeys.Register(0, Qt::Key_F7));
    // The same key code with other modifiers is a separate grab, so this neither fails against the
    // plain F7 nor replaces it.
    ASSERT_TRUE(hotKeys.Register(1, (Qt::ControlModifier | Qt::Key_F7).toCombined()));
    // The chord is sent first and must give 1, then 0. If modifiers were ignored when the index is
    // looked up, both presses would give the same number.
    EXPECT_EQ(PressAndCollect(hotKeys, "key ctrl+F7 F7", 2), (QList<int>{1, 0}));
    // A punctuation key in a chord.
    ASSERT_TRUE(hotKeys.Register(2, (Qt::AltModifier | Qt::Key_Comma).toCombined()));
    EXPECT_EQ(PressAndCollect(hotKeys, "key alt+comma", 1), QList<int>{2});
}

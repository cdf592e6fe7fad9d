/*
 * Turns Qt key chords into passive grabs on the X root window and reports their presses through
 * the HotKey signal. RegisterMany translates each chord into keycodes and modifier sets, sends the
 * grabs, and enters a chord in keys_ only when all of its grabs succeeded. nativeEventFilter,
 * installed on the application, matches incoming key events against that list. The keyboard maps
 * are cached just until the event loop runs again. The grabs belong to the connection taken at
 * construction, so Ungrab does nothing once that connection is no longer the current one.
 */
#include "platform/x11/X11HotKeys.h"

#include "platform/x11/X11Connection.h"
#include "toolkit/core/Log.h"

#include <QCoreApplication>
#include <QTimer>
#include <X11/keysym.h>
#include <utility>
#include <xcb/xcb_keysyms.h>

namespace snap {

namespace {

// The modifier bit of the key with keysym sym (Num Lock), from the server's modifier map.
std::uint16_t ModifierMaskOf(xcb_connection_t* c, xcb_key_symbols_t* symbols, xcb_keysym_t sym)
{
    if (!symbols)
        return 0;
    // A malloc'ed list ended by XCB_NO_SYMBOL, or null when no key carries the symbol.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
    if (!codes)
        return 0;
    std::uint16_t mask = 0;
    auto map = x11::Reply(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (map) {
        const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(map.get());
        const int perModifier = map->keycodes_per_modifier;
        // The table has eight rows in the order of the mask bits, perModifier codes in each. Num
        // Lock found in row 4 gives 1 << 4 = 0x10, which is Mod2.
        for (int modifier = 0; modifier < 8 && !mask; ++modifier)
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t code = table[modifier * perModifier + k];
                // Unused places in a row hold keycode 0 and are skipped.
                for (const xcb_keycode_t* p = codes; code && *p != XCB_NO_SYMBOL; ++p)
                    if (*p == code)
                        mask = static_cast<std::uint16_t>(1u << modifier);
            }
    }
    std::free(codes);
    return mask;
}

} // namespace

TX11HotKeys::TX11HotKeys(QObject* parent) : IHotKeyService(parent), conn_(x11::Connection())
{
    if (conn_ && QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11HotKeys::~TX11HotKeys()
{
    UnregisterAll();
    // The maps may still be here when the object goes before the timer of Symbols() has fired;
    // that timer is bound to this object and dies with it.
    if (symbols_)
        xcb_key_symbols_free(symbols_);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::uint32_t TX11HotKeys::KeySymFor(int qtKey)
{
    // Both sides number the function keys without gaps, so the distance from F1 carries over:
    // Key_F5 gives XK_F1 + 4, which is XK_F5.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return XK_F1 + static_cast<std::uint32_t>(qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return XK_a + static_cast<std::uint32_t>(qtKey - Qt::Key_A); // the unshifted symbol
    // Digits and the space have the same value on both sides: Key_5 and its keysym are both 0x35.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || qtKey == Qt::Key_Space)
        return static_cast<std::uint32_t>(qtKey);
    struct TPair {
        int qt;
        std::uint32_t sym;
    };
    // Qt's Key_Enter is the keypad's key and Key_Return the main one, so they map to different
    // keysyms and are grabbed separately.
    static const TPair table[] = {
        {Qt::Key_Escape, XK_Escape},
        {Qt::Key_Tab, XK_Tab},
        {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Return, XK_Return},
        {Qt::Key_Enter, XK_KP_Enter},
        {Qt::Key_Insert, XK_Insert},
        {Qt::Key_Delete, XK_Delete},
        {Qt::Key_Pause, XK_Pause},
        {Qt::Key_Print, XK_Print},
        {Qt::Key_Home, XK_Home},
        {Qt::Key_End, XK_End},
        {Qt::Key_Left, XK_Left},
        {Qt::Key_Up, XK_Up},
        {Qt::Key_Right, XK_Right},
        {Qt::Key_Down, XK_Down},
        {Qt::Key_PageUp, XK_Prior},
        {Qt::Key_PageDown, XK_Next},
        {Qt::Key_ScrollLock, XK_Scroll_Lock},
    };
    for (const TPair& pair : table)
        if (pair.qt == qtKey)
            return pair.sym;
    // The other Latin-1 keys (punctuation, accented letters) are their own keysyms.
    if ((qtKey > Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) ||
        (qtKey >= Qt::Key_nobreakspace && qtKey <= Qt::Key_ydiaeresis))
        return static_cast<std::uint32_t>(qtKey);
    // RegisterMany takes 0 as a refusal, so a key unknown here is never grabbed.
    return 0;
}

xcb_key_symbols_t* TX11HotKeys::Symbols()
{
    if (!symbols_ && conn_) {
        symbols_ = xcb_key_symbols_alloc(conn_);
        // Fires at the next pass of the event loop and drops both caches, so a later registration
        // sees a changed keyboard. The returned pointer must therefore not be kept across the
        // event loop.
        QTimer::singleShot(0, this, [this] {
            if (symbols_)
                xcb_key_symbols_free(std::exchange(symbols_, nullptr));
            variants_.reset();
        });
    }
    return symbols_;
}

QList<std::uint16_t> TX11HotKeys::LockVariants()
{
    if (variants_)
        return *variants_;
    // Symbols() also arms the timer that clears variants_, so this list never outlives the maps it
    // came from.
    const std::uint16_t numLock = ModifierMaskOf(conn_, Symbols(), XK_Num_Lock);
    QList<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    // With Num Lock on Mod2 the list is 0, 0x02, 0x10 and 0x12. Without a Num Lock key just the
    // first two remain.
    if (numLock && numLock != XCB_MOD_MASK_LOCK)
        variants << numLock << static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK);
    variants_ = variants;
    return variants;
}

void TX11HotKeys::Ungrab(const TKey& key)
{
    if (!conn_ || x11::Connection() != conn_)
        return; // the connection has gone with the application, and the grabs with it
    // The variants already include the chord's own modifiers. The server ignores the release of a
    // combination this client does not hold, so a partly grabbed key can be passed too.
    for (xcb_keycode_t code : key.codes)
        for (std::uint16_t modifiers : key.variants)
            xcb_ungrab_key(conn_, code, x11::Root(), modifiers);
    xcb_flush(conn_);
}

std::uint16_t TX11HotKeys::ModifiersFor(int qtKey)
{
    // Alt is taken to be Mod1 and Meta Mod4. Ctrl+Alt gives 0x04 | 0x08 = 0x0c.
    std::uint16_t mask = 0;
    if (qtKey & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (qtKey & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (qtKey & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (qtKey & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

bool TX11HotKeys::Register(int index, int qtKey)
{
    return RegisterMany({{index, qtKey}}).value(0, false);
}

// The result has one entry for each entry of keys, in the same order.
QList<bool> TX11HotKeys::RegisterMany(const QList<std::pair<int, int>>& keys)
{
    // Every grab goes out first and the errors are read afterwards: the first check waits for
    // the server once, the others find their answers already there.
    struct TPending {
        TKey key;
        int qtKey = 0;
        // One cookie per keycode and modifier set: a symbol on two keys with four lock variants
        // makes eight.
        QList<xcb_void_cookie_t> cookies;
    };
    QList<std::optional<TPending>> pending;
    for (const auto& [index, qtKey] : keys) {
        // The old chord of an index is let go before the new one is tried. If the new one is then
        // refused, the index is left with no key.
        for (qsizetype i = 0; i < keys_.size(); ++i)
            if (keys_[i].index == index) {
                Ungrab(keys_[i]);
                keys_.removeAt(i);
                break;
            }
        const std::uint32_t sym = KeySymFor(qtKey & ~int(Qt::KeyboardModifierMask));
        // Keypad and group switch are no chord the program offers.
        const bool plain =
            (qtKey & Qt::KeyboardModifierMask &
             ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
        if (!conn_ || !sym || !plain) {
            qCWarning(lcX11, "hot key %#x has no X key here: not registered", unsigned(qtKey));
            // An empty entry keeps the place, so the results still line up with keys.
            pending << std::nullopt;
            continue;
        }
        TPending p;
        p.qtKey = qtKey;
        p.key.index = index;
        p.key.modifiers = ModifiersFor(qtKey);
        // Ctrl (0x04) with Num Lock on Mod2 is grabbed as 0x04, 0x06, 0x14 and 0x16.
        for (std::uint16_t lock : LockVariants())
            p.key.variants << static_cast<std::uint16_t>(lock | p.key.modifiers);
        if (xcb_key_symbols_t* symbols = Symbols()) {
            // One symbol can sit on several keys; all of them are grabbed, each keycode once.
            if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym)) {
                for (const xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c)
                    if (!p.key.codes.contains(*c))
                        p.key.codes.append(*c);
                std::free(codes);
            }
        }
        if (p.key.codes.isEmpty()) {
            qCWarning(lcX11, "hot key %#x is on no key of this keyboard", unsigned(qtKey));
            pending << std::nullopt;
            continue;
        }
        // Every variant is checked: another client may hold just one modifier combination.
        for (xcb_keycode_t code : p.key.codes)
            for (std::uint16_t modifiers : p.key.variants)
                p.cookies << xcb_grab_key_checked(conn_, 0, x11::Root(), modifiers, code,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        pending << std::move(p);
    }

    QList<bool> done;
    for (std::optional<TPending>& p : pending) {
        if (!p) {
            done << false;
            continue;
        }
        bool ok = true;
        // The loop goes on after a failure, so that each cookie's answer is collected and its
        // error freed.
        for (const xcb_void_cookie_t& cookie : p->cookies)
            if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
                // XCB_ACCESS means that another client holds the combination, the expected
                // refusal; other codes are logged with their number.
                if (error->error_code != XCB_ACCESS)
                    qCWarning(lcX11, "grabbing hot key %#x failed: X error %d", unsigned(p->qtKey),
                              int(error->error_code));
                std::free(error);
                ok = false;
            }
        if (!ok) {
            // Said once per key: the retries of a held key would repeat it every few seconds.
            if (!refused_.contains(p->qtKey))
                qCWarning(lcX11, "hot key %#x is held by another program: not registered",
                          unsigned(p->qtKey));
            refused_.insert(p->qtKey);
            // A chord is all or nothing. If three of four variants were granted, keeping them
            // would leave a key that works only under some states of the lock keys.
            Ungrab(p->key);
        } else {
            // Forgotten on success, so a refusal after a later loss of the key is logged again.
            refused_.remove(p->qtKey);
            keys_.append(p->key);
        }
        done << ok;
    }
    return done;
}

void TX11HotKeys::UnregisterAll()
{
    for (const TKey& key : keys_)
        Ungrab(key);
    keys_.clear();
    // Without the grabs the release of a held key may not arrive here, and a code left in the set
    // would make its next press look like autorepeat. refused_ stays, so registering again does
    // not repeat the warning.
    down_.clear();
}

// Returning true keeps the event from Qt's own handling; that happens just for keycodes of
// registered keys reported on the root.
bool TX11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (keys_.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client with SendEvent; without the mask their type
    // would not compare equal.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // The grabs are made with owner_events 0, so their events are reported for the root window.
    // Key events of the program's own windows go on to Qt.
    if (key->event != x11::Root())
        return false;
    // The chord's own modifiers decide which key it is (F7 and Ctrl+F7 may both be keys).
    const std::uint16_t chord =
        key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    // The first key on this keycode is the fallback, and one with exactly these modifiers replaces
    // it. With F7 and Ctrl+F7 registered, a press with state 0x04 picks Ctrl+F7 in either order.
    // The fallback matters for releases, where Ctrl may already be up before F7.
    const TKey* hit = nullptr;
    for (const TKey& k : keys_)
        if (k.codes.contains(key->detail) && (hit == nullptr || k.modifiers == chord))
            hit = &k;
    if (!hit)
        return false;
    if (type == XCB_KEY_RELEASE) {
        down_.remove(key->detail);
        // Kept to recognise autorepeat: after a release at time 5000, a press of the same key at
        // 5000 is a repeat, while one at 5120 is new.
        lastReleased_ = key->detail;
        lastReleaseTime_ = key->time;
        return true;
    }
    // Autorepeat: either presses without releases (detectable autorepeat) or a release and a
    // press with the same time stamp.
    const bool repeat = down_.contains(key->detail) ||
                        (lastReleased_ == key->detail && lastReleaseTime_ == key->time);
    // Entered for repeats as well, since the release before a repeated press has just removed the
    // code.
    down_.insert(key->detail);
    // Delivered after the event filter returns: the handler may run a nested event loop.
    if (!repeat)
        QMetaObject::invokeMethod(
            this, [this, index = hit->index] { emit HotKey(index); }, Qt::QueuedConnection);
    return true;
}

} // namespace snap

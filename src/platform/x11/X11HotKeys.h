#pragma once

#include "platform/services/PlatformServices.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QSet>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace snap {

// System-wide hot keys as passive key grabs on the root window, one per Caps Lock / Num Lock
// combination so the keys work whatever the lock keys say.
class TX11HotKeys : public IHotKeyService, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TX11HotKeys(QObject* parent = nullptr);
    ~TX11HotKeys() override;

    bool Register(int index, int qtKey) override;
    QList<bool> RegisterMany(const QList<std::pair<int, int>>& keys) override;
    void UnregisterAll() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X keysym for a Qt key without modifiers; 0 when there is none.
    static std::uint32_t KeySymFor(int qtKey);
    // The X modifier mask of a chord's Shift, Ctrl, Alt and Meta.
    static std::uint16_t ModifiersFor(int qtKey);

private:
    struct TKey {
        int index = 0;
        QList<xcb_keycode_t> codes;
        std::uint16_t modifiers = 0;   // the chord's own, without the lock keys
        QList<std::uint16_t> variants; // modifier sets grabbed
    };
    QList<std::uint16_t> LockVariants();
    void Ungrab(const TKey& key);
    // The keyboard and modifier maps, read once for the keys registered together (at start-up,
    // four at a time) and read afresh after the event loop has run.
    xcb_key_symbols_t* Symbols();
    xcb_key_symbols_t* symbols_ = nullptr;
    std::optional<QList<std::uint16_t>> variants_;

    xcb_connection_t* conn_ = nullptr;
    QList<TKey> keys_;
    QSet<int> refused_;        // keys found held by another client, until they are grabbed
    QSet<xcb_keycode_t> down_; // keys held now: their autorepeat is not a new press
    xcb_keycode_t lastReleased_ = 0;
    xcb_timestamp_t lastReleaseTime_ = 0;
};

} // namespace snap

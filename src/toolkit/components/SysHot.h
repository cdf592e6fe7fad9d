#pragma once

#include "platform/services/PlatformServices.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace snap {

// The repeating timer behind the retries of keys another program held. The real one is a
// QTimer owned by the component; tests hand in one they fire themselves.
class IHotKeyRetryTimer {
public:
    virtual ~IHotKeyRetryTimer() = default;
    // Fires OnTimeout every milliseconds until stopped; a running timer goes on as it was.
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    std::function<void()> OnTimeout;
};

// System-wide hot keys by index: each key's index is its place in the order of registration.
class TSysHotKey : public QObject {
    Q_OBJECT
public:
    // How often keys that another program held are tried again while any is missing.
    static constexpr int RetryInterval = 3000;

    explicit TSysHotKey(std::shared_ptr<IHotKeyService> service, QObject* parent = nullptr,
                        std::unique_ptr<IHotKeyRetryTimer> retryTimer = {});
    ~TSysHotKey() override;

    // Active from the start; deactivating unregisters every key, activating registers them again.
    bool Active() const { return active_; }
    void SetActive(bool active);

    // Adds a key (a Qt::Key with its modifier bits, 0 for none) and registers it at once while
    // active. A key that another program holds is noted (IsRegistered false) and tried again
    // when the program becomes active and every RetryInterval, until it is the program's.
    int AddHotKey(int qtKey);
    int Count() const { return static_cast<int>(keys_.size()); }
    int Key(int index) const { return index >= 0 && index < keys_.size() ? keys_[index].qtKey : 0; }
    bool IsRegistered(int index) const;
    // Keys set (not none) that are not the program's now.
    QList<int> Missing() const;
    // Gives every key anew (one per index, as many as there are) and registers them again.
    void SetKeys(const QList<int>& qtKeys);
    // One attempt for the missing keys together; the indexes that became the program's.
    QList<int> RetryMissing();
    // Off where nothing can free a key (a session without global keys): no retries then.
    void SetRetrying(bool retrying);

    // Tests drive the retries through timers of their own: while set, each component made
    // without a timer of its own gets the one this makes.
    static std::function<std::unique_ptr<IHotKeyRetryTimer>()> RetryTimerSeam;

    std::function<void(int index)> OnHotKey;
    // After a retry made keys the program's that another program held.
    std::function<void(const QList<int>& indexes)> OnTakenOver;

private:
    void RegisterAll();
    void UpdateRetry();

    struct TKey {
        int qtKey = 0;
        bool registered = false;
    };
    std::shared_ptr<IHotKeyService> service_;
    std::unique_ptr<IHotKeyRetryTimer> retry_;
    QList<TKey> keys_;
    bool active_ = true;
    bool retrying_ = true;
};

} // namespace snap

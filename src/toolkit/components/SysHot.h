#pragma once

#include "platform/services/PlatformServices.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace snap {

// System-wide hot keys by index: each key's index is its place in the order of registration.
class TSysHotKey : public QObject {
    Q_OBJECT
public:
    explicit TSysHotKey(std::shared_ptr<IHotKeyService> service, QObject* parent = nullptr);
    ~TSysHotKey() override;

    // Active from the start; deactivating unregisters every key, activating registers them again.
    bool Active() const { return active_; }
    void SetActive(bool active);

    // Adds a key without modifiers (a Qt::Key) and registers it at once while active. A key that
    // another program holds is only noted (IsRegistered false); nothing is reported.
    int AddHotKey(int qtKey);
    int Count() const { return static_cast<int>(keys_.size()); }
    bool IsRegistered(int index) const;

    std::function<void(int index)> OnHotKey;

private:
    void RegisterAll();

    struct TKey {
        int qtKey = 0;
        bool registered = false;
    };
    std::shared_ptr<IHotKeyService> service_;
    QList<TKey> keys_;
    bool active_ = true;
};

} // namespace snap

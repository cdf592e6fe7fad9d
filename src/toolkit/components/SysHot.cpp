/*
 * Keeps a list of keys whose positions serve as their hot key indexes, and passes presses from the
 * service on to OnHotKey. Keys can be added while inactive or without a service; they then wait
 * unregistered until SetActive registers the whole list.
 */
#include "toolkit/components/SysHot.h"

namespace snap {

TSysHotKey::TSysHotKey(std::shared_ptr<IHotKeyService> service, QObject* parent)
    : QObject(parent), service_(std::move(service))
{
    if (service_)
        connect(service_.get(), &IHotKeyService::HotKey, this, [this](int index) {
            // A press is passed on only while active and for a key this list registered.
            if (active_ && IsRegistered(index) && OnHotKey)
                OnHotKey(index);
        });
}

TSysHotKey::~TSysHotKey()
{
    if (service_ && active_)
        service_->UnregisterAll();
}

void TSysHotKey::SetActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (!service_)
        return;
    if (active) {
        RegisterAll();
    } else {
        service_->UnregisterAll();
        for (TKey& key : keys_)
            key.registered = false;
    }
}

void TSysHotKey::RegisterAll()
{
    for (qsizetype i = 0; i < keys_.size(); ++i)
        keys_[i].registered = service_->Register(static_cast<int>(i), keys_[i].qtKey);
}

int TSysHotKey::AddHotKey(int qtKey)
{
    // The index is taken before the append, so the first key gets 0.
    const int index = Count();
    TKey key{qtKey, false};
    if (active_ && service_)
        key.registered = service_->Register(index, qtKey);
    keys_.append(key);
    return index;
}

bool TSysHotKey::IsRegistered(int index) const
{
    return index >= 0 && index < keys_.size() && keys_[index].registered;
}

} // namespace snap

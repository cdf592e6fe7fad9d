/*
 * Keeps a list of system-wide hot keys registered with a service while the component is active,
 * and keeps trying for those it could not get. A key is known by its index in keys_, which is also
 * the number the service reports when it is pressed. Changes to the keys, the active state or the
 * retry switch end in UpdateRetry, which runs the timer just while a wanted key is missing.
 * RetryMissing, called by the timer and when the application becomes active, asks again for the
 * missing keys and reports those it gained.
 */
#include "toolkit/components/SysHot.h"

#include "toolkit/core/Log.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QTimer>

namespace snap {

namespace {

class TQtRetryTimer : public IHotKeyRetryTimer {
public:
    // The QTimer belongs to owner, so this wrapper does not delete it.
    explicit TQtRetryTimer(QObject* owner) : timer_(new QTimer(owner))
    {
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            if (OnTimeout)
                OnTimeout();
        });
    }
    void Start(int milliseconds) override
    {
        // A running timer is left alone: UpdateRetry calls Start again and again, and a restart
        // each time would keep pushing the next tick away.
        if (!timer_->isActive())
            timer_->start(milliseconds);
    }
    void Stop() override { timer_->stop(); }
    bool Running() const override { return timer_->isActive(); }

private:
    QTimer* timer_; // owned by the component
};

} // namespace

std::function<std::unique_ptr<IHotKeyRetryTimer>()> TSysHotKey::RetryTimerSeam;

TSysHotKey::TSysHotKey(std::shared_ptr<IHotKeyService> service, QObject* parent,
                       std::unique_ptr<IHotKeyRetryTimer> retryTimer)
    : QObject(parent), service_(std::move(service)), retry_(std::move(retryTimer))
{
    // A timer passed in wins, then one made by the seam, then the Qt timer, so retry_ is never
    // null after this.
    if (!retry_ && RetryTimerSeam)
        retry_ = RetryTimerSeam();
    if (!retry_)
        retry_ = std::make_unique<TQtRetryTimer>(this);
    retry_->OnTimeout = [this] { RetryMissing(); };
    if (service_)
        connect(service_.get(), &IHotKeyService::HotKey, this, [this](int index) {
            // A press may still arrive after its key was given up; it is dropped unless the
            // component is active and holds that index.
            if (active_ && IsRegistered(index) && OnHotKey)
                OnHotKey(index);
        });
    // A program that held a key may have ended while the user was elsewhere.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        RetryMissing();
                });
}

TSysHotKey::~TSysHotKey()
{
    // Cleared first, so a late tick cannot call into an object that is being destroyed.
    retry_->OnTimeout = nullptr;
    if (service_ && active_)
        service_->UnregisterAll();
}

void TSysHotKey::SetActive(bool active)
{
    if (active == active_)
        return;
    // Recorded even without a service, and before UpdateRetry, which reads it.
    active_ = active;
    if (service_) {
        if (active) {
            RegisterAll();
        } else {
            service_->UnregisterAll();
            for (TKey& key : keys_)
                key.registered = false;
        }
    }
    UpdateRetry();
}

void TSysHotKey::RegisterAll()
{
    // Slots with key 0 are left out, so positions in wanted differ from indexes in keys_. For the
    // keys A, 0, B it holds (0, A) and (2, B), and the second answer belongs to index 2.
    QList<std::pair<int, int>> wanted;
    for (qsizetype i = 0; i < keys_.size(); ++i) {
        keys_[i].registered = false;
        if (keys_[i].qtKey)
            wanted.append({static_cast<int>(i), keys_[i].qtKey});
    }
    const QList<bool> done = service_->RegisterMany(wanted);
    // An answer missing from a short list counts as refused.
    for (qsizetype i = 0; i < wanted.size(); ++i)
        keys_[wanted[i].first].registered = done.value(i, false);
}

void TSysHotKey::UpdateRetry()
{
    // The one place that decides whether the timer runs; call it after any change to these
    // conditions.
    if (active_ && retrying_ && service_ && !Missing().isEmpty())
        retry_->Start(RetryInterval);
    else
        retry_->Stop();
}

int TSysHotKey::AddHotKey(int qtKey)
{
    const int index = Count();
    TKey key{qtKey, false};
    // While inactive, or for key 0, the slot is only stored; a later RegisterAll picks up a key
    // that is not 0.
    if (active_ && service_ && qtKey)
        key.registered = service_->Register(index, qtKey);
    keys_.append(key);
    UpdateRetry();
    return index;
}

void TSysHotKey::SetKeys(const QList<int>& qtKeys)
{
    // Only slots that exist are changed: with three slots and two keys given, the third keeps its
    // key, and surplus keys are ignored.
    for (qsizetype i = 0; i < keys_.size() && i < qtKeys.size(); ++i)
        keys_[i].qtKey = qtKeys[i];
    if (active_ && service_) {
        // Every key is given up first: a key may move to another index.
        service_->UnregisterAll();
        RegisterAll();
    }
    UpdateRetry();
}

bool TSysHotKey::IsRegistered(int index) const
{
    return index >= 0 && index < keys_.size() && keys_[index].registered;
}

// A slot with key 0 wants nothing and so is never missing.
QList<int> TSysHotKey::Missing() const
{
    QList<int> missing;
    for (qsizetype i = 0; i < keys_.size(); ++i)
        if (keys_[i].qtKey && !keys_[i].registered)
            missing << static_cast<int>(i);
    return missing;
}

void TSysHotKey::SetRetrying(bool retrying)
{
    retrying_ = retrying;
    UpdateRetry();
}

QList<int> TSysHotKey::RetryMissing()
{
    if (!active_ || !retrying_ || !service_)
        return {};
    const QList<int> missing = Missing();
    if (missing.isEmpty())
        return {};
    // Only the missing keys are requested, so those already held are not disturbed.
    QList<std::pair<int, int>> wanted;
    for (int index : missing)
        wanted.append({index, keys_[index].qtKey});
    const QList<bool> done = service_->RegisterMany(wanted);
    QList<int> taken;
    for (qsizetype i = 0; i < missing.size(); ++i)
        if (done.value(i, false)) {
            keys_[missing[i]].registered = true;
            taken << missing[i];
            qCInfo(lcToolkit, "hot key %s is free again and now the program's",
                   qUtf8Printable(QKeySequence(keys_[missing[i]].qtKey).toString()));
        }
    // The timer is settled before the callback, so a handler that changes the keys or the active
    // state has the last word.
    UpdateRetry();
    if (!taken.isEmpty() && OnTakenOver)
        OnTakenOver(taken);
    return taken;
}

} // namespace snap

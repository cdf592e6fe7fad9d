#include "toolkit/core/Bands.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace snap {

namespace {

struct TBands {
    int count = 0;
    int bands = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    int done = 0;
    std::exception_ptr failure;
};

// Takes bands until none is left. `work` is only touched for a band taken, and every band is
// taken before ForEachBand returns: a helper that starts late touches nothing but `b`.
void TakeBands(TBands& b, const std::function<void(int, int)>* work)
{
    for (int i = b.next++; i < b.bands; i = b.next++) {
        std::exception_ptr failure;
        try {
            (*work)(int(qint64(b.count) * i / b.bands), int(qint64(b.count) * (i + 1) / b.bands));
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(b.mutex);
        if (failure && !b.failure)
            b.failure = failure;
        if (++b.done == b.bands)
            b.allDone.notify_all();
    }
}

} // namespace

void ForEachBand(int count, qint64 bytes, const std::function<void(int, int)>& work)
{
    if (count <= 0)
        return;
    QThreadPool* pool = QThreadPool::globalInstance();
    // Bands smaller than the share of each thread: one whose thread is held up by the system
    // holds up little, the others take the rest.
    const int bands = int(std::clamp<qint64>(bytes / kBandBytes, 1, count));
    const int threads = pool ? std::min(std::max(1, pool->maxThreadCount()), bands) : 1;
    if (threads <= 1) {
        work(0, count);
        return;
    }
    auto b = std::make_shared<TBands>();
    b->count = count;
    b->bands = bands;
    for (int i = 1; i < threads; ++i)
        pool->start([b, w = &work] { TakeBands(*b, w); });
    TakeBands(*b, &work);
    std::unique_lock lock(b->mutex);
    b->allDone.wait(lock, [&] { return b->done == b->bands; });
    if (b->failure)
        std::rethrow_exception(b->failure);
}

} // namespace snap

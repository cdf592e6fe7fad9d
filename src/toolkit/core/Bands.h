#pragma once

#include <QtGlobal>
#include <functional>

namespace snap {

// Runs work(begin, end) over [0, count) in bands, on Qt's shared thread pool and the calling
// thread together, where the work touches enough memory (`bytes` in all) to pay for the threads:
// converting a large picture is bound by one core, and so are the page faults of its new
// memory. Returns when every band is done; an exception from a band is raised here after all
// have ended. The calling thread takes bands too, so a busy pool only makes it slower.
void ForEachBand(int count, qint64 bytes, const std::function<void(int begin, int end)>& work);

// The work of one band; below two of them, one thread does all.
inline constexpr qint64 kBandBytes = qint64(2) << 20;

} // namespace snap

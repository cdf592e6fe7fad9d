#pragma once

#include "platform/services/PlatformServices.h"

#include <cstddef>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace snap {

// Reads the X screen: MIT-SHM into a segment kept between grabs, the core GetImage request where
// shared memory is not available (or when asked to, for tests).
class TX11ScreenReader : public IScreenReader {
public:
    enum class EPath { Auto, CoreOnly };
    explicit TX11ScreenReader(EPath path = EPath::Auto);
    ~TX11ScreenReader() override;
    TX11ScreenReader(const TX11ScreenReader&) = delete;
    TX11ScreenReader& operator=(const TX11ScreenReader&) = delete;

    QSize ScreenSize() override;
    QImage Grab(const QRect& r) override;

    // Whether the last grab went through shared memory.
    bool LastGrabUsedSharedMemory() const { return lastShm_; }

    // The largest image a grab may produce; larger requests raise an error instead.
    static constexpr std::int64_t MaxSide = 32767;
    static constexpr std::int64_t MaxBytes = std::int64_t(1) << 30;

private:
    bool EnsureSegment(std::size_t bytes);
    void ReleaseSegment();
    bool ReadShm(const QRect& area, int bitsPerPixel, int pad, QImage& out, const QPoint& at);
    void ReadCore(const QRect& area, QImage& out, const QPoint& at);

    xcb_connection_t* conn_ = nullptr;
    bool shmUsable_ = false;
    bool lastShm_ = false;
    xcb_shm_seg_t seg_ = 0;
    int shmId_ = -1;
    unsigned char* shmAddr_ = nullptr;
    std::size_t shmSize_ = 0;
};

} // namespace snap

#pragma once

#include "platform/services/PlatformServices.h"

#include <cstddef>
#include <memory>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace snap {

struct TX11PixmapSlot;
namespace x11 {
class TReadConnection;
}

// Reads the X screen: MIT-SHM, the core GetImage request where shared memory is not available (or
// when asked to, for tests). Shared-memory reads go on a connection of the reader's own where one
// can be had (x11::TReadConnection), ordered after the program's own requests. A read of a large
// rectangle wholly on the screen gives the image the segment itself rather than a copy, so a frame
// costs its bytes once; when the image's last copy goes (on any thread, also after the reader or
// the X connection) the segment waits for the next read (given back to the system after a while
// unused) or is let go. Other reads copy out of the segment that waits.
class TX11ScreenReader : public IScreenReader {
public:
    // QtConnection: shared memory on Qt's connection, as where no second one can be had.
    enum class EPath { Auto, QtConnection, CoreOnly };
    explicit TX11ScreenReader(EPath path = EPath::Auto);
    ~TX11ScreenReader() override;
    TX11ScreenReader(const TX11ScreenReader&) = delete;
    TX11ScreenReader& operator=(const TX11ScreenReader&) = delete;

    QSize ScreenSize() override;
    QImage Grab(const QRect& r) override;
    // A grab to come that will be its segment (large, wholly on the screen) gets one now with
    // the server's pages touched, so it finds one ready while the previous capture holds the last.
    void PrepareGrab(const QRect& r) override;
    // A server-side pixmap filled from the area of the screen by the server itself; nullptr on
    // XWayland, without a connection, or at a depth whose pixels cannot be read back.
    using IScreenReader::FreezeScreen;
    std::unique_ptr<IFrozenScreen> FreezeScreen(const QRect& area) override;

    // Whether the last grab went through shared memory.
    bool LastGrabUsedSharedMemory() const { return lastShm_; }
    // Whether shared-memory reads go on a connection of the reader's own (opened on the first).
    bool ReadsOnOwnConnection() const { return line_ != nullptr; }
    // Waits until the server has done what the reader asked of it, e.g. readying a segment.
    void Sync();

    // The largest image a grab may produce; larger requests raise an error instead.
    static constexpr std::int64_t MaxSide = 32767;
    static constexpr std::int64_t MaxBytes = std::int64_t(1) << 30;

    // Reads below this size copy: not worth a segment of their own (segments are a scarce
    // system-wide resource).
    static constexpr std::size_t MinHandOutBytes = std::size_t(1) << 20;

    // A segment no image holds waits this long for the next read, then goes back to the
    // system: an idle program does not keep a frame's worth of shared memory.
    static constexpr int IdleLetGoMs = 10000;
    // For tests: another wait.
    void SetIdleLetGo(int ms);

private:
    struct TSegment;
    struct TIdle;
    struct THandedOut;

    TSegment TakeIdle();
    void PutBack(TSegment& s);
    static void LetGoLater(const std::shared_ptr<TIdle>& idle, std::uint64_t generation);
    static void DetachFromServer(TSegment& s);
    static void Free(TSegment& s);
    xcb_connection_t* ReadConnection();
    bool Create(std::size_t bytes, TSegment& s);
    bool Attached(TSegment& s, xcb_void_cookie_t attach);
    bool ReadShm(const QRect& area, std::size_t stride, bool forImage, TSegment& s);
    QImage HandOut(TSegment& s, const QSize& size, std::size_t stride, QImage::Format format);
    static void ImageReleased(void* info);
    void ReadCore(const QRect& area, QImage& out, const QPoint& at);

    xcb_connection_t* conn_ = nullptr; // Qt's
    bool shmUsable_ = false;
    bool ownLine_ = false; // a connection of its own is to be tried
    std::shared_ptr<x11::TReadConnection> line_;
    bool lastShm_ = false;
    // The one segment waiting for the next grab; shared with the images holding segments, which
    // give theirs back here when they go while the reader still lives.
    std::shared_ptr<TIdle> idle_;
    // The pixmap an overlay froze the screen into, kept for the next one as long as a segment.
    std::shared_ptr<TX11PixmapSlot> pixmaps_;
};

} // namespace snap

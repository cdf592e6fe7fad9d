#pragma once

#include "platform/services/PlatformServices.h"

#include <QString>
#include <memory>

namespace snap {

// Screen reads on a wlroots compositor through its screen copy protocol, on a Wayland
// connection of the reader's own (the program itself runs on XWayland), into shared memory
// that is kept from one read to the next: the compositor maps a buffer once, and each read is
// one copy by the compositor and one by the reader. Coordinates are the primary output's
// device pixels from its top-left; the other outputs lie where the compositor's layout puts
// them at the primary's scale. The primary is as PrimaryOutput says (Qt's primary screen).
// The protocol is wlroots' own and deprecated upstream; another compositor's copy protocol
// would be another reader behind the same interface.
class TWlrScreenReader : public IScreenReader {
public:
    // A reader on $WAYLAND_DISPLAY; nullptr, with why, where there is no compositor or it
    // offers no screen copy or no output.
    static std::unique_ptr<TWlrScreenReader> Open(QString* why = nullptr);
    ~TWlrScreenReader() override;
    TWlrScreenReader(const TWlrScreenReader&) = delete;
    TWlrScreenReader& operator=(const TWlrScreenReader&) = delete;

    QSize ScreenSize() override;
    // Raises snap::Exception when the compositor fails the copy, goes away or does not answer
    // within TimeoutMs.
    QImage Grab(const QRect& r) override;
    // Readies the buffers of the outputs r touches: the compositor's first copy into a buffer
    // costs it far more than the next ones.
    void PrepareGrab(const QRect& r) override;

    static constexpr int TimeoutMs = 3000;
    static constexpr std::int64_t MaxSide = 32767;
    static constexpr std::int64_t MaxBytes = std::int64_t(1) << 30;

    // Where the last grab's time went, in milliseconds: the compositor's copy (request to
    // ready, buffer set up included) and the reader's copy out of shared memory.
    struct TTimes {
        double compositor = 0, copy = 0;
    };
    TTimes LastTimes() const { return times_; }

    // An output's image in the layout's orientation: buffer rows upside down where yInvert,
    // then turned and flipped as wl_output's transform says the compositor shows it.
    static QImage Oriented(const QImage& buffer, bool yInvert, int transform);

    // The connection, its globals and the outputs' buffers.
    struct TState;

private:
    explicit TWlrScreenReader(std::unique_ptr<TState> state);
    std::unique_ptr<TState> d_;
    TTimes times_;
};

} // namespace snap

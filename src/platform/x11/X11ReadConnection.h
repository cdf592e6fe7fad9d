#pragma once

#include <chrono>
#include <memory>
#include <xcb/xcb.h>

namespace snap::x11 {

// A connection of the screen reader's own to the application's X server. On Qt's connection an
// event thread takes every reply and then wakes the thread that waits for it: two wake-ups, a
// quarter of a whole-screen read at 1080p. Here nobody else reads, so a read's reply is taken by
// the reader itself, polled for the short while a read takes before it sleeps.
//
// Requests on two connections are not ordered with each other; AfterApplication() makes a
// request here wait in the server until it has done everything the application sent before (a
// SYNC fence: no round trip), so a read after the program hid its windows never sees them.
class TReadConnection {
public:
    // nullptr when no second connection to the application's server can be had, the server has
    // no fences, or DISPLAY names another server than the one Qt talks to.
    static std::shared_ptr<TReadConnection> Open(xcb_connection_t* app);
    ~TReadConnection();
    TReadConnection(const TReadConnection&) = delete;
    TReadConnection& operator=(const TReadConnection&) = delete;

    xcb_connection_t* Get() const { return conn_; }

    // Sends, through send(connection), requests the server does only after everything the
    // application sent before. Ours go out first, so the server usually finds both connections
    // ready in one wake-up.
    template <typename F> auto AfterApplication(F&& send)
    {
        Await();
        auto sent = send(conn_);
        Trigger();
        return sent;
    }
    // Waits until the server has done every request sent on this connection.
    void Sync();

    // The reply to `sequence` (free() it), or nullptr with *error set or the connection broken.
    void* WaitForReply(unsigned int sequence, xcb_generic_error_t** error);
    // Errors of requests without replies come as events: logged, so they never pile up.
    void DrainErrors();

    // How long a reply is polled for before the wait sleeps in the kernel.
    static constexpr std::chrono::microseconds PollFor{3000};

private:
    // Whether the application's connection is still the one this follows.
    bool Serves(xcb_connection_t* app) const;
    void Await();
    void Trigger();
    TReadConnection(xcb_connection_t* app, xcb_connection_t* conn, std::uint32_t fence);
    xcb_connection_t* app_;
    xcb_connection_t* conn_;
    std::uint32_t fence_;
};

} // namespace snap::x11

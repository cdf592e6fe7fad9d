/*
 * Gives screen reads a second connection to the application's X server and orders its requests
 * behind the application's with a SYNC fence. Open accepts the connection only after checking that
 * both reach the same server and have fences, then creates the fence on the application's side.
 * Await and Trigger enclose the requests sent through AfterApplication, and WaitForReply collects
 * their replies. The fence must be reset after each wait, or the next one would not hold.
 */
#include "platform/x11/X11ReadConnection.h"

#include "platform/x11/X11Connection.h"
#include "toolkit/core/Log.h"

#include <cstdlib>
#include <random>
#include <xcb/sync.h>
#include <xcb/xcbext.h>

namespace snap::x11 {

namespace {

// Whether `other` talks to the same server as `app`: a window only the application made, of a
// size picked at random, is seen from `other` as it is.
bool SameServer(xcb_connection_t* app, xcb_connection_t* other, xcb_window_t root)
{
    std::random_device random;
    // From 1 to 4000: a window of size 0 is an error in X, and the sum fits the 16 bits of the
    // protocol.
    const auto width = static_cast<std::uint16_t>(1 + random() % 4000);
    const auto height = static_cast<std::uint16_t>(1 + random() % 4000);
    const xcb_window_t probe = xcb_generate_id(app);
    // The checked request waits for the server's answer, so the window exists before the other
    // connection asks for it; requests on two connections have no order otherwise.
    xcb_generic_error_t* error =
        xcb_request_check(app, xcb_create_window_checked(app, 0, probe, root, 0, 0, width, height,
                                                         0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                                         XCB_COPY_FROM_PARENT, 0, nullptr));
    if (error) {
        std::free(error);
        return false;
    }
    // On a different server the id names nothing, or a window whose random size is very unlikely
    // to match.
    auto geometry = Reply(xcb_get_geometry_reply(other, xcb_get_geometry(other, probe), &error));
    std::free(error);
    xcb_destroy_window(app, probe);
    xcb_flush(app);
    return geometry && geometry->root == root && geometry->width == width &&
           geometry->height == height;
}

bool HasFences(xcb_connection_t* c)
{
    // Fences came with SYNC 3.1, so the extension being present is not enough.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_sync_id);
    if (!ext || !ext->present)
        return false;
    auto version = Reply(xcb_sync_initialize_reply(
        c, xcb_sync_initialize(c, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION), nullptr));
    return version && (version->major_version > 3 ||
                       (version->major_version == 3 && version->minor_version >= 1));
}

} // namespace

std::shared_ptr<TReadConnection> TReadConnection::Open(xcb_connection_t* app)
{
    const xcb_window_t root = Root();
    if (!app || !root || xcb_connection_has_error(app))
        return nullptr;
    // A null name makes xcb read DISPLAY, which need not name the server Qt connected to;
    // SameServer settles that.
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        // xcb_connect returns an object even on failure, and it has to be released as well.
        xcb_disconnect(conn);
        qCWarning(lcX11) << "no second X connection for screen reads: they share Qt's";
        return nullptr;
    }
    if (!SameServer(app, conn, root)) {
        xcb_disconnect(conn);
        qCWarning(lcX11) << "DISPLAY names another X server than the program's: screen reads "
                            "share Qt's connection";
        return nullptr;
    }
    if (!HasFences(app) || !HasFences(conn)) {
        xcb_disconnect(conn);
        qCWarning(lcX11) << "the X server has no SYNC fences: screen reads share Qt's connection";
        return nullptr;
    }
    // Created untriggered (the last argument is 0), so the first Await really waits. The check
    // makes sure the fence exists before the other connection names it.
    const xcb_sync_fence_t fence = xcb_generate_id(app);
    xcb_generic_error_t* error =
        xcb_request_check(app, xcb_sync_create_fence_checked(app, root, fence, 0));
    if (error) {
        std::free(error);
        xcb_disconnect(conn);
        qCWarning(lcX11) << "the X server made no fence: screen reads share Qt's connection";
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_shared.
    return std::shared_ptr<TReadConnection>(new TReadConnection(app, conn, fence));
}

TReadConnection::TReadConnection(xcb_connection_t* app, xcb_connection_t* conn, std::uint32_t fence)
    : app_(app), conn_(conn), fence_(fence)
{}

TReadConnection::~TReadConnection()
{
    // The fence is the application's; it goes with that connection if that went first.
    if (Serves(Connection())) {
        xcb_sync_destroy_fence(app_, fence_);
        xcb_flush(app_);
    }
    // The server drops this connection's segments itself.
    xcb_disconnect(conn_);
}

bool TReadConnection::Serves(xcb_connection_t* app) const
{
    // The pointers are compared first, so app_ is touched only while it is still the application's
    // current connection.
    return app && app == app_ && !xcb_connection_has_error(app_);
}

void TReadConnection::Await()
{
    // Holds back this connection's later requests inside the server; the calling thread goes on at
    // once.
    xcb_sync_await_fence(conn_, 1, &fence_);
    // Done before the requests that follow, so before their replies: the next trigger never
    // meets a fence still set from this one.
    xcb_sync_reset_fence(conn_, fence_);
}

void TReadConnection::Trigger()
{
    // The trigger queues behind everything already sent on app_, which gives the order. Without
    // it, or without the last flush, the server would leave the waiting requests undone.
    xcb_flush(conn_);
    xcb_sync_trigger_fence(app_, fence_);
    xcb_flush(app_);
}

void TReadConnection::Sync()
{
    // The server answers a connection's requests in order, so the reply to this small one shows
    // that the earlier ones are done.
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    DrainErrors();
}

void* TReadConnection::WaitForReply(unsigned int sequence, xcb_generic_error_t** error)
{
    *error = nullptr;
    // Polling does not send what is still buffered, so the request has to go out first.
    xcb_flush(conn_);
    const auto until = std::chrono::steady_clock::now() + PollFor;
    void* reply = nullptr;
    do {
        // True once the wait is over, also for an error or a broken connection; reply is then
        // null.
        if (xcb_poll_for_reply(conn_, sequence, &reply, error))
            return reply;
    } while (std::chrono::steady_clock::now() < until);
    return xcb_wait_for_reply(conn_, sequence, error);
}

void TReadConnection::DrainErrors()
{
    // Events that are not errors are dropped here too, unlogged; a response type of 0 marks an
    // error.
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
        if (event->response_type == 0) {
            const auto* e = reinterpret_cast<xcb_generic_error_t*>(event);
            qCWarning(lcX11) << "screen read connection: X error" << e->error_code << "on request"
                             << e->major_code << "/" << e->minor_code;
        }
        std::free(event);
    }
}

} // namespace snap::x11

// Start-up as the user waits for it: from exec of the program until its main window is on the
// screen and painted and the splash is gone, asked of the X server from outside the program.
// The required splash wait is 2,000 ms; the goal is <= 2,100 ms. Needs an X display (with a
// window manager, as a desktop has): scripts/run-benchmarks.sh starts both.
//   startup_bench [--program PATH] [benchmark flags]

#include "BenchRatio.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// Runs the program once per iteration and polls the X server's window tree, sleeping a millisecond
// between polls, until the wanted state is seen. main sets the program path, the connection and
// the screen before the benchmarks run, and the helpers read them as shared state. Each poll fills
// a fresh TSeen through Walk, and Painted then samples the window it found. The time goes to the
// library by hand, and main prints it against the goal at the end.
extern char** environ;

namespace {

std::string program;
xcb_connection_t* conn = nullptr;
xcb_screen_t* screen = nullptr;

// An xcb reply is malloc'ed and belongs to the caller, so free is the deleter. A failed request
// gives a null reply, which callers test before reading.
template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> TReply<T> Reply(T* r)
{
    return TReply<T>(r, &std::free);
}

std::string Title(xcb_window_t w)
{
    // The length counts 32-bit units, so 256 fetches up to 1024 bytes. The value has no
    // terminating zero, so the string is built from its length.
    auto reply = Reply(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       std::size_t(xcb_get_property_value_length(reply.get())));
}

struct TSeen {
    bool splash = false;
    xcb_window_t main = 0;
};

// Walks the viewable windows: the splash, and the main window.
void Walk(xcb_window_t w, TSeen& seen)
{
    // A window can vanish between being listed and being asked about; its reply is then null and
    // the subtree is skipped.
    auto tree = Reply(xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attr = Reply(xcb_get_window_attributes_reply(
            conn, xcb_get_window_attributes(conn, children[i]), nullptr));
        // Viewable means the window and all its ancestors are mapped, so nothing below a skipped
        // child could be on the screen either.
        if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const std::string title = Title(children[i]);
        if (title == "Introducing")
            seen.splash = true;
        else if (title == "Snapholme32 Lite")
            seen.main = children[i];
        // A window manager may reparent the program's windows into frames, so they need not be
        // direct children of the root.
        Walk(children[i], seen);
    }
}

// Painted: a block inside the window is of one colour and not black (an unpainted window
// shows black or the server's patterned background).
bool Painted(xcb_window_t w)
{
    auto geo = Reply(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr));
    // The server refuses an image that reaches outside the window. At the smallest size let
    // through, 40x80, the 4x4 block covers 20..23 by 40..43.
    if (!geo || geo->width < 40 || geo->height < 80)
        return false;
    auto image = Reply(xcb_get_image_reply(conn,
                                           xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w,
                                                         std::int16_t(geo->width / 2),
                                                         std::int16_t(geo->height / 2), 4, 4, ~0u),
                                           nullptr));
    // Sixteen pixels of four bytes make 64; the loop below reads that many.
    if (!image || xcb_get_image_data_length(image.get()) < 64)
        return false;
    const auto* px = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    for (int i = 0; i < 16; ++i)
        if ((px[i] & 0xffffff) != (px[0] & 0xffffff))
            return false;
    return (px[0] & 0xffffff) != 0;
}

void BM_StartUpUntilMainWindowPainted(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        bool done = false;
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            TSeen seen;
            Walk(screen->root, seen);
            // The order spares the geometry and image round trips until the main window is there
            // and the splash is gone.
            done = seen.main && !seen.splash && Painted(seen.main);
            if (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Taken before the kill, so shutting down is not timed; waitpid then keeps the next start
        // from overlapping this process.
        const auto end = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!done) {
            state.SkipWithError("the main window never showed painted without the splash");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_StartUpUntilMainWindowPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    // Two levels up from the resolved executable: build/bench/startup_bench gives
    // build/src/snapholme32.
    if (program.empty())
        program = (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                   "src" / "snapholme32")
                      .string();
    // xcb_connect does not return null on failure, so the error state is asked for instead.
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "startup_bench needs an X display\n");
        return 1;
    }
    // The first screen; the pointer is into the connection's own data and is valid only until the
    // disconnect.
    screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    snap::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double ms = reporter.Get("BM_StartUpUntilMainWindowPainted");
        reporter.Judged("start-up until the main window is painted and the splash gone",
                        "BM_StartUpUntilMainWindowPainted"))
        std::printf("GOAL  start-up until the main window is painted and the splash gone: "
                    "%.0f ms (goal <= 2100 ms) %s\n",
                    ms, ms <= 2100 ? "met" : "NOT MET");
    benchmark::Shutdown();
    xcb_disconnect(conn);
    return reporter.ExitCode();
}

// A pointer for one gesture in a compositor without input devices: press at one point, move
// to another in steps, release, and go away again (while a pointer exists the compositor draws
// its cursor into every screenshot).
//   snap_vpointer [--wait] WIDTH HEIGHT X1 Y1 [X2 Y2]
// layout size, then the points in layout pixels. With --wait the pointer stays at the first point
// until a line comes on standard input, moved there again and again meanwhile (a window mapped
// under a pointer that stands still hears nothing of it).

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <wayland-client.h>

namespace {

constexpr std::uint32_t ButtonLeft = 0x110; // BTN_LEFT
zwlr_virtual_pointer_manager_v1* manager = nullptr;
wl_seat* seat = nullptr;

void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {Global, GlobalRemove};

std::uint32_t Now()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Whether a line came on standard input within ms (or it was closed).
bool LineWithin(int ms)
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, ms) <= 0)
        return false;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool wait = argc > 1 && std::strcmp(argv[1], "--wait") == 0;
    if (wait) {
        --argc;
        ++argv;
    }
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: %s [--wait] WIDTH HEIGHT X1 Y1 [X2 Y2]\n", argv[0]);
        return 2;
    }
    const std::uint32_t w = std::strtoul(argv[1], nullptr, 10);
    const std::uint32_t h = std::strtoul(argv[2], nullptr, 10);
    const int x1 = std::atoi(argv[3]), y1 = std::atoi(argv[4]);
    const int x2 = argc == 7 ? std::atoi(argv[5]) : x1, y2 = argc == 7 ? std::atoi(argv[6]) : y1;

    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    const auto moveTo = [&](int x, int y) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, Now(), static_cast<std::uint32_t>(x),
                                                static_cast<std::uint32_t>(y), w, h);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    };
    const auto button = [&](std::uint32_t state) {
        zwlr_virtual_pointer_v1_button(pointer, Now(), ButtonLeft, state);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    };

    // Pauses let the X server and the program see each step as a user's would be seen.
    moveTo(x1, y1);
    while (wait && !LineWithin(20)) {
        moveTo(x1 + 1, y1);
        moveTo(x1, y1);
    }
    Pause(150);
    button(WL_POINTER_BUTTON_STATE_PRESSED);
    Pause(100);
    constexpr int steps = 8;
    if (x2 != x1 || y2 != y1)
        for (int i = 1; i <= steps; ++i) {
            moveTo(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
            Pause(30);
        }
    Pause(100);
    button(WL_POINTER_BUTTON_STATE_RELEASED);
    Pause(150);
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(manager);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}

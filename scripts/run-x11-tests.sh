#!/usr/bin/env bash
# Runs the tests that need a real X server: first under Xvfb with openbox (label x11), then on
# a fresh Xvfb without a window manager (label x11nowm), then with a session and accessibility
# bus (label x11a11y), then without any bus (label x11nobus), then on one screen split into two
# monitors both ways round (label x11monitors), then at depth 16 (label x11depth16) and at depth 8
# (label x11depth8); the UHD tests (label x11uhd) run on a 3840x2160 screen before the depths.
# A label with no tests fails: it means a build left them out.
#   scripts/run-x11-tests.sh BUILD_DIR      (build, build-asan or build-debug: run as built, the
#                                             sanitizers' options from the caller's environment)
#   scripts/run-x11-tests.sh --bench BUILD_DIR   screen-read benchmark at 1920x1080 and 3840x2160
set -uo pipefail

bench=0
if [ "${1:-}" = "--bench" ]; then bench=1; shift; fi
build=${1:?usage: run-x11-tests.sh [--bench] BUILD_DIR}
build=$(cd "$build" && pwd)

. "$(dirname "$0")/xvfb-session.sh"

# Our tests need an X11 session, whatever the caller's desktop is.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
export QT_QPA_PLATFORM=xcb
# Only the buses this script starts: never the caller's desktop session.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

if [ "$bench" = 1 ]; then
  for size in 1920x1080 3840x2160; do
    start_x "$size" || exit 1
    echo "== screen $size"
    "$build/bench/grab_bench" --benchmark_min_time=1 || { stop_x; exit 1; }
    stop_x
  done
  exit 0
fi

status=0
start_x 1280x1024 || exit 1
start_wm || exit 1
ctest --test-dir "$build" -L '^x11$' --output-on-failure --no-tests=error || status=1
stop_x

# A fresh server: openbox leaves its root properties behind.
start_x 1280x1024 || exit 1
ctest --test-dir "$build" -L '^x11nowm$' --output-on-failure --no-tests=error || status=1
stop_x

# Controls inside other programs, through the accessibility bus.
start_x 1280x1024 || exit 1
start_wm || exit 1
start_bus || exit 1
ctest --test-dir "$build" -L '^x11a11y$' --output-on-failure --no-tests=error || status=1
stop_x

# No bus at all, on a fresh server that nothing has started one for.
start_x 1280x1024 || exit 1
start_wm || exit 1
ctest --test-dir "$build" -L '^x11nobus$' --output-on-failure --no-tests=error || status=1
stop_x

# Two monitors on one screen, each way round: a 1920x1080 monitor left of a primary 2560x1440,
# then a primary 2560x1440 left of a 1920x1080.
for layout in "2560x1440+1920+0 1920x1080+0+0" "2560x1440+0+0 1920x1080+2560+0"; do
  start_x 4480x1440 || exit 1
  # shellcheck disable=SC2086 # two geometries
  split_monitors $layout || { echo "the X server cannot split its screen into monitors" >&2; exit 1; }
  start_wm || exit 1
  ctest --test-dir "$build" -L '^x11monitors$' --output-on-failure --no-tests=error || status=1
  stop_x
done

# A 3840x2160 screen, for the scaled user interface.
start_x 3840x2160 || exit 1
start_wm || exit 1
ctest --test-dir "$build" -L '^x11uhd$' --output-on-failure --no-tests=error || status=1
stop_x

# A 16-bit display.
start_x 1280x1024 16 || exit 1
ctest --test-dir "$build" -L '^x11depth16$' --output-on-failure --no-tests=error || status=1
stop_x

# An 8-bit display, which Qt cannot paint on.
start_x 1280x1024 8 || exit 1
ctest --test-dir "$build" -L '^x11depth8$' --output-on-failure --no-tests=error || status=1
stop_x
exit $status

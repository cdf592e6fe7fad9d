#!/usr/bin/env bash
# Runs the tests that need a real X server: first under Xvfb with openbox (label x11), then on
# a fresh Xvfb without a window manager (label x11nowm), then at depth 16 (label x11depth16)
# and at depth 8 (label x11depth8).
#   scripts/run-x11-tests.sh BUILD_DIR
#   scripts/run-x11-tests.sh --bench BUILD_DIR   screen-read benchmark at 1920x1080 and 3840x2160
set -uo pipefail

bench=0
if [ "${1:-}" = "--bench" ]; then bench=1; shift; fi
build=${1:?usage: run-x11-tests.sh [--bench] BUILD_DIR}
build=$(cd "$build" && pwd)

xvfb_pid=""
wm_pid=""
tmp=$(mktemp -d)

stop_wm() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; wm_pid=""; fi
}
stop_x() {
  stop_wm
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""; fi
}
trap 'stop_x; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

# Waits up to ten seconds for a command to succeed, polling.
wait_for() {
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $*" >&2
  return 1
}

# Starts Xvfb on a free display of its own choosing (it writes the number once it is ready).
start_x() {
  local size=$1 depth=${2:-24}
  : >"$tmp/display"
  Xvfb -displayfd 3 -noreset -screen 0 "${size}x${depth}" +extension MIT-SHM -nolisten tcp \
    3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  wait_for test -s "$tmp/display" || { cat "$tmp/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(tr -d '\n' <"$tmp/display")"
  wait_for xdpyinfo
}

start_wm() {
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# Our tests need an X11 session, whatever the caller's desktop is.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
export QT_QPA_PLATFORM=xcb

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
# Window-manager timing under load can upset a drag; a test gets one more try.
ctest --test-dir "$build" -L '^x11$' --output-on-failure --repeat until-pass:2 || status=1
stop_x

# A fresh server: openbox leaves its root properties behind.
start_x 1280x1024 || exit 1
ctest --test-dir "$build" -L '^x11nowm$' --output-on-failure || status=1
stop_x

# A 16-bit display.
start_x 1280x1024 16 || exit 1
ctest --test-dir "$build" -L '^x11depth16$' --output-on-failure || status=1
stop_x

# An 8-bit display, which Qt cannot paint on.
start_x 1280x1024 8 || exit 1
ctest --test-dir "$build" -L '^x11depth8$' --output-on-failure || status=1
stop_x
exit $status

#!/usr/bin/env bash
# The window-or-control lookup against the X window lookup alone (locator_bench), on a private
# Xvfb with openbox and a session bus that starts the accessibility bus.
#   bench/locator_bench.sh BUILD_DIR
set -uo pipefail

build=${1:?usage: locator_bench.sh BUILD_DIR}
build=$(cd "$build" && pwd)
[ -x "$build/bench/locator_bench" ] || { echo "build locator_bench first" >&2; exit 1; }

. "$(dirname "$0")/../scripts/xvfb-session.sh"
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11

start_x 1280x1024 || exit 1
start_wm || exit 1
start_bus || exit 1
"$build/bench/locator_bench"

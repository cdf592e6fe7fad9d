#!/usr/bin/env bash
# Runs the tests that need a Wayland session (label wayland) in a private headless session:
# sway with XWayland, PipeWire and the desktop portal (see wayland-session.sh). sway refuses to
# run as root, so as root the session and the tests run as an unprivileged user, in a mount
# namespace of their own whose /tmp is private (the portal's wlroots backend always writes
# /tmp/out.png); as another user they run as that user, one session at a time.
#   scripts/run-wayland-tests.sh BUILD_DIR
#   scripts/run-wayland-tests.sh --bench BUILD_DIR   capture against grim (bench/wayland_bench.cpp)
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
user=snapwayland

if [ "${1:-}" = "--inner" ]; then
  # In the session's user and namespace: $2 is the work folder, $3 "test" or "bench".
  work=$2 mode=$3
  . "$work/bin/wayland-session.sh"
  trap stop_wayland EXIT
  start_wayland "$work/session" 1280x800 || exit 1
  export SNAP_PROGRAM=$work/bin/snapholme32 SNAP_VPOINTER=$work/bin/snap_vpointer
  # The source tree may be closed to this user: the list of expected skips is copied here.
  export SNAP_EXPECTED_SKIPS=$work/bin/expected-skips.txt
  export SNAP_DESKTOP_ENTRY=$(ls "$work"/bin/*.desktop | head -1)
  export SNAP_QT_WINDOW=$work/bin/qt_button_window SNAP_GTK_WINDOW=$work/bin/gtk_button_window.py
  status=0
  if [ "$mode" = bench ]; then
    bash "$work/bin/wayland-bench.sh" "$work" || status=1
  else
    # The program's own paths to sway at both sizes, then the desktop portal alone
    # (SNAP_WAYLAND_DIRECT=0), as on a desktop without them.
    for pass in "1280x800 1" "1280x800 0" "3840x2160 1"; do
      set -- $pass
      swaymsg "output HEADLESS-1 mode $1" >/dev/null || status=1
      wl_wait_for sh -c "grim -t ppm - | head -c 15 | tr '\n' ' ' | grep -q '^P6 ${1/x/ } '" ||
        status=1
      for t in "$work"/bin/wayland_*_test; do
        # The direct paths' own tests: without them there is nothing of theirs to run.
        case "$2 $(basename "$t")" in
          "0 wayland_window_test" | "0 wayland_screencopy_test") continue ;;
        esac
        echo "== $(basename "$t") at $1, SNAP_WAYLAND_DIRECT=$2"
        SNAP_WAYLAND_DIRECT=$2 timeout 300 "$t" || status=1
      done
    done
    # A second output, which sway cannot take away again: last.
    echo "== wayland_screencopy_test with a second output"
    SNAP_SECOND_OUTPUT=1 timeout 300 "$work/bin/wayland_screencopy_test" \
      --gtest_filter='*SecondOutput*' || status=1
  fi
  exit $status
fi

mode=test
if [ "${1:-}" = "--bench" ]; then mode=bench; shift; fi
build=$(cd "${1:?usage: run-wayland-tests.sh [--bench] BUILD_DIR}" && pwd)
for tool in sway Xwayland grim wtype pipewire dbus-launch gdbus xdpyinfo \
  /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-wlr; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup-deps.sh" >&2; exit 1; }
done

# Outside /tmp, which the session replaces by a folder of its own.
work=$(mktemp -d /var/tmp/snap-wayland.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/session" "$work/tmp/.X11-unix"
chmod 1777 "$work/tmp" "$work/tmp/.X11-unix"
# The build tree may be root's alone: the user gets copies of what it runs, the program in a
# folder of its own so its settings file can be written beside it.
cp "$build/src/snapholme32" "$build/src/SNAPHOLME.HLP" \
  "$here/scripts/wayland-session.sh" "$here/tests/expected-skips.txt" "$work/bin/" || exit 1
# The desktop entry as an install makes it: its command is the program's absolute path.
for entry in "$here"/src/resources/*.desktop.in; do
  sed "s|@SNAP_EXEC@|$work/bin/snapholme32|g" "$entry" >"$work/bin/$(basename "$entry" .in)" || exit 1
done
cp "$build"/tests/wayland_*_test "$build/tests/snap_vpointer" "$build/tests/qt_button_window" \
  "$here/tests/apps/gtk_button_window.py" "$work/bin/" || exit 1
if [ -f "$here/bench/wayland-bench.sh" ]; then cp "$here/bench/wayland-bench.sh" "$work/bin/"; fi
if [ -x "$build/bench/wayland_bench" ]; then cp "$build/bench/wayland_bench" "$work/bin/"; fi
cp "$0" "$work/bin/run-wayland-tests.sh"

if [ "$(id -u)" -eq 0 ]; then
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    exit 1
  chown -R "$user:" "$work/bin" "$work/session"
  chmod 0755 "$work"
  unshare -m --propagation private sh -c \
    'mount --bind "$1/tmp" /tmp && exec runuser -u "$2" -- bash "$1/bin/run-wayland-tests.sh" --inner "$1" "$3"' \
    _ "$work" "$user" "$mode"
else
  exec 9>"${TMPDIR:-/tmp}/snap-wayland-$(id -u).lock"
  flock 9
  bash "$work/bin/run-wayland-tests.sh" --inner "$work" "$mode"
fi

#!/usr/bin/env bash
# Sets everything up, builds, and starts the program on the user's X display.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup-deps.sh"
bash "$here/scripts/build.sh" "$here/build" -DSNAP_TESTS=OFF -DSNAP_BENCH=OFF
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display: set DISPLAY (the program needs an X11 session, or XWayland)." >&2
  exit 1
fi
# Qt's xcb platform also under a Wayland session, where XWayland serves X11 programs.
export QT_QPA_PLATFORM=xcb
exec "$here/build/src/snapholme32" "$@"

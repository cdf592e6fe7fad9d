#!/usr/bin/env bash
# Inside the Wayland session of scripts/run-wayland-tests.sh --bench: wayland_bench at
# 1280x800 and 3840x2160.
#   wayland-bench.sh WORK_FOLDER
set -uo pipefail
work=${1:?usage: wayland-bench.sh WORK_FOLDER}
bench=$work/bin/wayland_bench
[ -x "$bench" ] || { echo "build the wayland_bench target first" >&2; exit 1; }
status=0
for size in 1280x800 3840x2160; do
  swaymsg "output HEADLESS-1 mode $size" >/dev/null || status=1
  # Until the compositor shows the new size.
  for _ in $(seq 100); do
    grim -t ppm - | head -c 15 | tr '\n' ' ' | grep -q "^P6 ${size/x/ } " && break
    sleep 0.05
  done
  "$bench" "${ROUNDS:-10}" || status=1
done
exit $status

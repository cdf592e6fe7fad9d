#!/usr/bin/env bash
# Every benchmark, each on the screen it needs (a private Xvfb, with openbox where a desktop
# would have a window manager), then a summary of every ratio and goal they printed.
#   scripts/run-benchmarks.sh BUILD_DIR [--all-sizes]
# --all-sizes runs the capture comparison at 1024x768 up to 7680x4320 instead of 1080p and 4K.
# SNAP_BENCH_REPETITIONS (default 9) sets the interleaved repetitions of each comparison;
# SNAP_BENCH_MANY_SIZES (default 1920x1080) the screens of the 200-capture run.
set -uo pipefail

build=${1:?usage: run-benchmarks.sh BUILD_DIR [--all-sizes]}
build=$(cd "$build" && pwd)
sizes=(1920x1080 3840x2160)
if [ "${2:-}" = "--all-sizes" ]; then sizes=(1024x768 1920x1080 2560x1440 3840x2160 7680x4320); fi
reps=${SNAP_BENCH_REPETITIONS:-9}
here=$(cd "$(dirname "$0")" && pwd)
for b in codec_bench grab_bench overlay_bench capture_bench startup_bench png_bench view_bench; do
  [ -x "$build/bench/$b" ] || { echo "$build/bench/$b is missing: build with -DSNAP_BENCH=ON" >&2; exit 1; }
done

. "$here/xvfb-session.sh"
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
summary=$(mktemp)
trap 'stop_x; rm -rf "$tmp" "$summary"' EXIT
status=0
interleaved=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
             --benchmark_report_aggregates_only=true)

# run TITLE COMMAND...: shows the output, keeps its ratio and goal lines for the summary.
run() {
  local title=$1; shift
  echo "== $title"
  "$@" 2>&1 | tee "$tmp/out" | grep -vE '^\s*$'
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
  grep -E '^(RATIO|GOAL)' "$tmp/out" | sed "s|^|[$title] |" >>"$summary"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$summary"

run "save and open" "$build/bench/codec_bench" "${interleaved[@]}"

for size in "${sizes[@]}"; do
  start_x "$size" || exit 1
  run "grab $size" "$build/bench/grab_bench" "${interleaved[@]}"
  start_wm || exit 1
  run "overlay $size" "$build/bench/overlay_bench" "${interleaved[@]}"
  run "held capture $size" "$build/bench/capture_bench" --benchmark_filter='BeyondTheDefault' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
  run "capture at scale 2 $size" "$build/bench/capture_bench" --benchmark_filter='Scale2VsScale1'
  stop_x
done

# Two 4K monitors side by side on one screen, captures on all monitors: the overlay over both,
# from the capture's start and from F8.
start_x 7680x2160 || exit 1
split_monitors 3840x2160+0+0 3840x2160+3840+0 || exit 1
start_wm || exit 1
run "overlay two 4K monitors" "$build/bench/overlay_bench" --benchmark_filter='AllMonitors' \
  "${interleaved[@]}"
run "overlay from F8, two 4K monitors" "$build/bench/capture_bench" \
  --benchmark_filter='AreaOverlayOnScreenAllMonitors' --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true
stop_x

start_x 1920x1080 || exit 1
start_wm || exit 1
run "start-up" "$build/bench/startup_bench" --benchmark_repetitions="$reps"
stop_x

# A 4K capture exported as PNG against scrot writing the same screen to PNG.
start_x 3840x2160 || exit 1
start_wm || exit 1
run "PNG export 3840x2160" "$build/bench/png_bench" "${interleaved[@]}"
stop_x

# A scroll step of a 4K picture zoomed to 8x in a maximized image window, until the screen
# shows it.
start_x 3840x2160 || exit 1
start_wm || exit 1
run "zoomed scroll 3840x2160" "$build/bench/view_bench" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true
stop_x

# Memory after Close All, in a program of its own so that idle means as started.
start_x 3840x2160 || exit 1
start_wm || exit 1
run "memory 3840x2160" "$build/bench/capture_bench" --benchmark_filter='MemoryAfterCloseAll|CaptureWindowMemory'
stop_x

for size in ${SNAP_BENCH_MANY_SIZES:-1920x1080}; do
  start_x "$size" || exit 1
  start_wm || exit 1
  run "200 captures $size" "$build/bench/capture_bench" --benchmark_filter='WindowsOpen'
  stop_x
done

echo "== capture against maim, scrot, xwd"
SNAP_BENCH_REPETITIONS=$reps bash "$here/../bench/capture_compare.sh" "$build" "${sizes[@]}" 2>&1 |
  tee "$tmp/out"
[ "${PIPESTATUS[0]}" = 0 ] || status=1
grep -E '^(RATIO|GOAL|Goals)|^screen|^[0-9]+x[0-9]+ ' "$tmp/out" | sed 's|^|[compare] |' >>"$summary"

echo
echo "== summary"
echo "machine at the end: load average $(cut -d' ' -f1-3 /proc/loadavg)" >>"$summary"
cat "$summary"
exit $status

#!/usr/bin/env bash
# The whole desktop capture in the running program (capture_bench) beside the whole-process
# times of `maim -f bmp` and `scrot` on the same screen, at 1920x1080 and 3840x2160, under
# Xvfb with openbox (when installed). The goal: at most half the time of the faster tool.
#   bench/capture_compare.sh BUILD_DIR
set -uo pipefail

build=${1:?usage: capture_compare.sh BUILD_DIR}
build=$(cd "$build" && pwd)
bench=$build/bench/capture_bench
[ -x "$bench" ] || { echo "build the capture_bench target first: $bench is missing" >&2; exit 1; }
for tool in Xvfb maim scrot; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup-deps.sh)" >&2; exit 1; }
done

. "$(dirname "$0")/../scripts/xvfb-session.sh"

# The screen, with openbox on it where installed.
start_screen() {
  start_x "$1" || return 1
  if command -v openbox >/dev/null; then start_wm; fi
}

# Mean wall time of one whole run of a command, in milliseconds.
time_tool() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 3 --min-runs 20 --export-json "$tmp/h.json" "$*" >/dev/null 2>&1 &&
      python3 -c 'import json,sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["mean"]*1000))' "$tmp/h.json" &&
      return 0
  fi
  local runs=20 start end
  "$@" >/dev/null 2>&1
  start=$(date +%s%N)
  for _ in $(seq $runs); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v n=$runs 'BEGIN { printf "%.2f", ns / n / 1e6 }'
}

# The mean real time in ms of one benchmark from capture_bench's JSON, and a counter.
bench_ms() {
  python3 - "$tmp/bench.json" "$1" <<'EOF'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"].split("/")[0] == sys.argv[2] and b.get("run_type", "iteration") == "iteration":
        print("%.2f" % b["real_time"]); break
EOF
}
bench_counter() {
  python3 - "$tmp/bench.json" "$1" <<'EOF'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"].split("/")[0] == "BM_CaptureWindowMemory":
        print("%.3f" % b[sys.argv[2]]); break
EOF
}

status=0
rows=()
for size in 1920x1080 3840x2160; do
  start_screen "$size" || exit 1
  echo "== screen $size" >&2
  if ! "$bench" --benchmark_min_time=2 --benchmark_out="$tmp/bench.json" --benchmark_out_format=json >&2; then
    status=1
    stop_x
    continue
  fi
  ours=$(bench_ms BM_CaptureDesktopUntilPainted)
  ours_save=$(bench_ms BM_CaptureDesktopAndSaveBmp)
  maim_ms=$(time_tool maim -f bmp "$tmp/x.bmp")
  scrot_ms=$(time_tool scrot -o "$tmp/x.png")
  first=$(bench_counter first_window_x_frame)
  shm=$(bench_counter first_window_shm_x_frame)
  next=$(bench_counter next_window_x_frame)
  rows+=("$(awk -v s="$size" -v o="$ours" -v os="$ours_save" -v m="$maim_ms" -v c="$scrot_ms" \
    -v f="$first" -v sh="$shm" -v n="$next" 'BEGIN {
      goal = (m < c ? m : c) / 2
      printf "%-10s %9.2f %9.2f %9.2f %9.2f %9.2f %7.2f %7.2f %8.2f %8.2f %8.2f", s, o, os, m, c, goal, o / goal, os / goal, f, sh, n
    }')")
  stop_x
done

echo
echo "Times in ms; goal = half of the faster of maim and scrot; ratio = ours / goal (<= 1 meets it)."
echo "Memory: resident bytes a capture window adds, as multiples of width*height*4 (goal <= 1.15):"
echo "the first window above the idle program (of which shared memory), and one more beside it."
printf "%-10s %9s %9s %9s %9s %9s %7s %7s %8s %8s %8s\n" screen capture +save maim scrot goal ratio ratio+s mem1st "(shm)" memnext
for r in "${rows[@]}"; do echo "$r"; done
exit $status

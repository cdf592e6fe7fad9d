#!/usr/bin/env bash
# The running program (capture_bench) beside other tools on the same screen under Xvfb with
# openbox: Capture Desktop until its window is painted, the same followed by Save as BMP, and
# Capture Area until the frozen screen is shown, against the whole-process times of
# `maim -f bmp`, `scrot FILE.bmp` and `xwd -root`. The tools run in the same process as ours,
# in randomly interleaved repetitions; the table gives medians, and the ratios are medians of
# the ratios of each repetition's pair. Goal: capture+save <= 0.5x maim and <= 0.5x scrot.
#   bench/capture_compare.sh BUILD_DIR [SIZE...]     (default: 1920x1080 3840x2160)
set -uo pipefail

build=${1:?usage: capture_compare.sh BUILD_DIR [WIDTHxHEIGHT...]}
build=$(cd "$build" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 3840x2160)
bench=$build/bench/capture_bench
[ -x "$bench" ] || { echo "build the capture_bench target first: $bench is missing" >&2; exit 1; }
for tool in Xvfb openbox maim scrot xwd; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup-deps.sh)" >&2; exit 1; }
done
reps=${SNAP_BENCH_REPETITIONS:-9}

. "$(dirname "$0")/../scripts/xvfb-session.sh"
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11

status=0
for size in "${sizes[@]}"; do
  start_x "$size" || exit 1
  start_wm || exit 1
  echo "== screen $size" >&2
  if ! "$bench" --benchmark_filter='UntilPainted|AndSaveBmp|AreaOverlay|Peer' \
      --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
      --benchmark_min_time=0.2 --benchmark_out="$tmp/$size.json" --benchmark_out_format=json \
      >"$tmp/$size.log" 2>&1; then
    cat "$tmp/$size.log" >&2
    status=1
  fi
  grep -E '^(RATIO|GOAL)' "$tmp/$size.log" >&2
  stop_x
done

python3 - "$tmp" "${sizes[@]}" <<'PY'
import json, os, statistics, sys
tmp, sizes = sys.argv[1], sys.argv[2:]
cols = [("capture", "BM_CaptureDesktopUntilPainted"), ("+save", "BM_CaptureDesktopAndSaveBmp"),
        ("overlay", "BM_AreaOverlayOnScreen"), ("maim", "BM_PeerMaimBmp"),
        ("scrot", "BM_PeerScrotBmp"), ("xwd", "BM_PeerXwdRoot")]
print()
print("Medians in ms over interleaved repetitions; ratios: median of each repetition's pair.")
print("%-10s" % "screen" + "".join("%9s" % c for c, _ in cols) +
      "%11s%11s%10s" % ("save/maim", "save/scrot", "cap/xwd"))
for size in sizes:
    path = os.path.join(tmp, size + ".json")
    if not os.path.exists(path):
        print("%-10s (no result)" % size); continue
    runs = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["name"].split("/")[0]
        runs.setdefault(name, {})[b.get("repetition_index", 0)] = b["real_time"]
    def med(name):
        v = list(runs.get(name, {}).values())
        return statistics.median(v) if v else float("nan")
    def pair(a, b):
        ra, rb = runs.get(a, {}), runs.get(b, {})
        v = [ra[i] / rb[i] for i in ra if i in rb and rb[i] > 0]
        return statistics.median(v) if v else float("nan")
    row = "%-10s" % size + "".join("%9.1f" % med(n) for _, n in cols)
    row += "%11.2f%11.2f%10.2f" % (pair("BM_CaptureDesktopAndSaveBmp", "BM_PeerMaimBmp"),
                                   pair("BM_CaptureDesktopAndSaveBmp", "BM_PeerScrotBmp"),
                                   pair("BM_CaptureDesktopUntilPainted", "BM_PeerXwdRoot"))
    print(row)
print("Goals: save/maim <= 0.50 and save/scrot <= 0.50; overlay <= 30 ms at 3840x2160.")
PY
exit $status

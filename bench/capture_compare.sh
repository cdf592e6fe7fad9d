#!/usr/bin/env bash
# The running program (capture_bench) beside other tools on the same screen under Xvfb with
# openbox: Capture Desktop until its window is painted, the same followed by Save as BMP, and
# Capture Area until the frozen screen is shown, against the whole-process times of
# `maim -f bmp`, `scrot FILE.bmp` and `xwd -root`. The tools run in the same process as ours,
# in randomly interleaved repetitions; the table gives medians, and the ratios are medians of
# the ratios of each repetition's pair. Goal: capture+save <= 0.5x maim and <= 0.5x scrot, at
# Delay Time 0 as the tools have; capture+save at the default Delay Time (its 400 ms wait before
# the grab, as F7 for a user) is shown beside it. A ratio whose side did not run is NOT MET and
# the script fails.
#   bench/capture_compare.sh BUILD_DIR [SIZE...]     (default: 1920x1080 3840x2160)
set -uo pipefail

build=${1:?usage: capture_compare.sh BUILD_DIR [WIDTHxHEIGHT...]}
build=$(cd "$build" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 3840x2160)
bench=$build/bench/capture_bench
[ -x "$bench" ] || { echo "build the capture_bench target first: $bench is missing" >&2; exit 1; }
# The other tools are checked by the benchmark itself: a missing one is a ratio NOT MET.
for tool in Xvfb openbox; do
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

python3 - "$tmp" "${sizes[@]}" <<'PY' || status=1
import json, math, os, statistics, sys
tmp, sizes = sys.argv[1], sys.argv[2:]
cols = [("cap@0", "BM_CaptureDesktopUntilPainted"), ("save@0", "BM_CaptureDesktopAndSaveBmp"),
        ("save@800", "BM_CaptureDesktopAndSaveBmpDefaultDelay"),
        ("overlay", "BM_AreaOverlayOnScreen"), ("maim", "BM_PeerMaimBmp"),
        ("scrot", "BM_PeerScrotBmp"), ("xwd", "BM_PeerXwdRoot")]
pairs = [("save@0/maim", "BM_CaptureDesktopAndSaveBmp", "BM_PeerMaimBmp"),
         ("save@800/maim", "BM_CaptureDesktopAndSaveBmpDefaultDelay", "BM_PeerMaimBmp"),
         ("save@0/scrot", "BM_CaptureDesktopAndSaveBmp", "BM_PeerScrotBmp"),
         ("save@800/scrot", "BM_CaptureDesktopAndSaveBmpDefaultDelay", "BM_PeerScrotBmp"),
         ("cap@0/xwd", "BM_CaptureDesktopUntilPainted", "BM_PeerXwdRoot")]
print()
print("Medians in ms over interleaved repetitions; ratios: median of each repetition's pair.")
print("@0: at Delay Time 0, as the other tools; @800: at the default Delay Time 800, which waits")
print("400 ms before the grab as F7 does for a user. NOT MET: a side did not run.")
print("%-10s" % "screen" + "".join("%10s" % c for c, _ in cols) +
      "".join("%15s" % c for c, _, _ in pairs))
failed = False
for size in sizes:
    path = os.path.join(tmp, size + ".json")
    if not os.path.exists(path):
        print("%-10s (no result) NOT MET" % size)
        failed = True
        continue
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
    def cell(v, width, digits, missing):
        global failed
        if math.isnan(v):
            failed = True
            return "%*s" % (width, missing)
        return "%*.*f" % (width, digits, v)
    row = "%-10s" % size + "".join(cell(med(n), 10, 1, "no run") for _, n in cols)
    row += "".join(cell(pair(a, b), 15, 2, "NOT MET") for _, a, b in pairs)
    print(row)
print("Goals: save@0/maim <= 0.50 and save@0/scrot <= 0.50; overlay <= 30 ms at 3840x2160.")
sys.exit(1 if failed else 0)
PY
exit $status

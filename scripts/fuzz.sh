#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one.
#   scripts/fuzz.sh --smoke          a short run of each (CI)
#   scripts/fuzz.sh SECONDS [NAME]   a longer run
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-fuzz
seconds=20
only=""
fixed=()
# The smoke run walks the same mutations every time, so CI does not pass or fail by chance.
if [ "${1:-}" = "--smoke" ]; then seconds=20; fixed=(-seed=1); shift; elif [ -n "${1:-}" ]; then seconds=$1; shift; fi
only=${1:-}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DFUZZ=ON -DSNAP_TESTS=OFF \
  -DSNAP_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cd "$here/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
status=0
for t in $targets; do
  [ -n "$only" ] && [ "$t" != "$only" ] && continue
  cmake --build "$build" --target "$t" --parallel "$jobs"
  corpus=$(mktemp -d)
  # New inputs go to the scratch folder; the target's seeds (valid files of every kind it reads)
  # and the inputs that once found a fault are read from the repository, every time.
  earlier=()
  [ -d "$here/fuzz/corpus/$t" ] && earlier+=("$here/fuzz/corpus/$t")
  [ -d "$here/fuzz/regressions/$t" ] && earlier+=("$here/fuzz/regressions/$t")
  echo "-- $t for ${seconds}s"
  if ! QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$here/fuzz/lsan.supp" "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=10 -print_final_stats=1 "${fixed[@]}" "$corpus" "${earlier[@]}" 2>"$corpus.log"; then
    tail -40 "$corpus.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$corpus.log" | tail -2
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit "$status"

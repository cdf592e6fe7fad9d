#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors, and runs every test: the offscreen tests,
# the X11 tests under Xvfb (with and without a window manager), and a short run of each fuzzer.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
status=0

bash "$here/scripts/setup-deps.sh" || exit 1

echo "== formatting"
(cd "$here" && find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror) || status=1

bash "$here/scripts/build.sh" "$build" || exit 1

echo "== offscreen tests"
ctest --test-dir "$build" -L offscreen --output-on-failure -j "$(nproc)" || status=1

echo "== offscreen tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# A second build of the offscreen tests only (and the program they start; no benchmarks, no
# X11 or Wayland tests): any report fails the test that made it.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
mapfile -t offscreen < <(ctest --test-dir "$build" -L offscreen -N | sed -n 's/^ *Test *#[0-9]*: //p')
if cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSNAP_WERROR=ON -DSNAP_BENCH=OFF "-DCMAKE_CXX_FLAGS=$sanitize" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" &&
  cmake --build "$here/build-asan" --parallel "$(nproc)" --target snapholme32 "${offscreen[@]}"; then
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$here/build-asan" -L offscreen --output-on-failure -j "$(nproc)" || status=1
else
  status=1
fi

echo "== install and uninstall"
ctest --test-dir "$build" -L '^install$' --output-on-failure || status=1

echo "== X11 tests"
bash "$here/scripts/run-x11-tests.sh" "$build" || status=1

echo "== Wayland tests in a private headless session"
bash "$here/scripts/run-wayland-tests.sh" "$build" || status=1

echo "== printing through a private CUPS server"
bash "$here/scripts/run-cups-tests.sh" "$build" || status=1

if ls "$here"/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  echo "== fuzz smoke"
  bash "$here/scripts/fuzz.sh" --smoke || status=1
fi

if [ "$status" -ne 0 ]; then echo "SOME TESTS FAILED" >&2; fi
exit "$status"

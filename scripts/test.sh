#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors, and runs every test: the offscreen tests,
# the X11 tests under Xvfb (with and without a window manager), the Wayland and printing tests,
# the offscreen and X11 tests again in a sanitizer build and in a Debug build, and a short run
# of each fuzzer.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
status=0
# A skipped test fails its test program unless tests/expected-skips.txt expects it.
export SNAP_STRICT_SKIPS=1

bash "$here/scripts/setup-deps.sh" || exit 1

echo "== formatting"
(cd "$here" && find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror) || status=1

bash "$here/scripts/build.sh" "$build" || exit 1

echo "== offscreen tests"
ctest --test-dir "$build" -L offscreen --output-on-failure --no-tests=error -j "$(nproc)" || status=1

echo "== install and uninstall"
ctest --test-dir "$build" -L '^install$' --output-on-failure --no-tests=error || status=1

echo "== Debian package: lintian, apt install, a run as an ordinary user, apt purge"
bash "$here/scripts/run-package-test.sh" "$build" || status=1

echo "== X11 tests"
bash "$here/scripts/run-x11-tests.sh" "$build" || status=1

echo "== Wayland tests in a private headless session"
bash "$here/scripts/run-wayland-tests.sh" "$build" || status=1

echo "== printing through a private CUPS server"
bash "$here/scripts/run-cups-tests.sh" "$build" || status=1

# Two more builds of the program and its offscreen and X11 tests (no benchmarks, no Wayland or
# printing tests), each built once and run on both: one with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test that made it, and one Debug build,
# where Qt's inline Q_ASSERT checks (a slot called on an object whose destructor has run, an
# index out of range), the library's and the program's own assertions abort the test.
mapfile -t needed < <(ctest --test-dir "$build" -L '^(offscreen|x11.*)$' -N |
  sed -n 's/^ *Test *#[0-9]*: //p')
extra_build() {
  local name=$1 dir=$here/build-$1
  shift
  echo "== $name build"
  if ! cmake -S "$here" -B "$dir" -G Ninja -DSNAP_WERROR=ON -DSNAP_BENCH=OFF "$@" ||
    ! cmake --build "$dir" --parallel "$(nproc)" --target snapholme32 qt_button_window \
      "${needed[@]}"; then
    status=1
    return 1
  fi
  echo "== offscreen tests, $name build"
  ctest --test-dir "$dir" -L offscreen --output-on-failure --no-tests=error -j "$(nproc)" || status=1
  echo "== X11 tests, $name build"
  bash "$here/scripts/run-x11-tests.sh" "$dir" || status=1
}

# -O1 and line tables only: the sanitizers' own advice, and half the build time of -O2 -g with
# stack traces as good.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  extra_build asan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$sanitize" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
# Debug leaves QT_NO_DEBUG undefined, which is what turns Q_ASSERT on in our code and in Qt's
# headers (Debian's Qt libraries themselves are release builds); NDEBUG stays undefined too.
extra_build debug -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1

if ls "$here"/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  echo "== fuzz smoke"
  bash "$here/scripts/fuzz.sh" --smoke || status=1
fi

if [ "$status" -ne 0 ]; then echo "SOME TESTS FAILED" >&2; fi
exit "$status"

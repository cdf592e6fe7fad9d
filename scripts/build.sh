#!/usr/bin/env bash
# Configures and builds the program, tests and benchmarks in BUILD_DIR (default: build).
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNAP_WERROR=ON "$@"
cmake --build "$build" --parallel "$(nproc)"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# plain build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
tools/ci/deps.sh
JOBS=$(nproc)

run_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DWERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
  (cd "$dir" && ctest -j"$JOBS" --output-on-failure --timeout 600)
}

run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DFLEET_BENCH=OFF
if [ -x tools/ci/fuzz.sh ]; then tools/ci/fuzz.sh; fi

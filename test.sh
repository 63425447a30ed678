#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# plain build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
tools/ci/deps.sh
JOBS=$(nproc)

run_build() {  # preset of CMakePresets.json (its build folder is build or build-NAME)
  local preset=$1 dir=build
  [ "$preset" = plain ] || dir=build-$preset
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$JOBS"
  (cd "$dir" && ctest -j"$JOBS" --output-on-failure --timeout 600)
}

run_build plain
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_build asan
if [ -x tools/ci/fuzz.sh ]; then tools/ci/fuzz.sh; fi

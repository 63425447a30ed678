#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: in a plain
# build, under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer; then runs the fuzz targets.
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
# A race report ends the test program at once with a failure.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_build tsan
if [ -x tools/ci/fuzz.sh ]; then tools/ci/fuzz.sh; fi

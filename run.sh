#!/usr/bin/env bash
# Builds what is missing and runs the host program: with no options on the
# built-in simulated platform, else as its options say (./run.sh --help).
# The capture is written into the current folder unless --jpeg names another.
# FLEET_BUILD_DIR (default build/) and FLEET_JOBS (default: all cores) steer
# the build.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
build="${FLEET_BUILD_DIR:-$root/build}"
jobs="${FLEET_JOBS:-$(nproc)}"
"$root/tools/ci/deps.sh"
log="$build/run-build.log"
mkdir -p "$build"
# Configure every time: a build folder made before a module existed would not
# know its targets yet.
[ -f "$build/CMakeCache.txt" ] || echo "configuring $build ..." >&2
cmake -S "$root" -B "$build" -DWERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
if [ ! -x "$build/bin/fleet_host" ]; then echo "building the libraries and the host (a few minutes the first time) ..." >&2; fi
cmake --build "$build" -j"$jobs" --target fleet_host >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
exec "$build/bin/fleet_host" "$@"

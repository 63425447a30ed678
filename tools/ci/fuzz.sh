#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short, bounded
# time over its committed seed corpus (the seeds are copied, never written).
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH=${FUZZ_SECONDS:-20}
BUILD=build-fuzz
# The shared platform library links with --no-undefined, so the sanitizer
# runtime must be the shared one, for libraries and executables alike.
RT="$(clang -print-resource-dir)/lib/linux"
SAN_LINK="-shared-libsan -Wl,-rpath,$RT"
cmake -S . -B "$BUILD" -DFLEET_FUZZ=ON -DFLEET_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_SHARED_LINKER_FLAGS="$SAN_LINK" -DCMAKE_EXE_LINKER_FLAGS="$SAN_LINK" >/dev/null
# Every target declared under fuzz/<area>/ with a corpus folder of its name.
targets=()
for dir in fuzz/*/corpus/*/; do
  targets+=("$(basename "$dir")")
done
cmake --build "$BUILD" -j"${FUZZ_JOBS:-6}" --target $(printf 'fuzz_%s ' "${targets[@]}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for dir in fuzz/*/corpus/*/; do
  name=$(basename "$dir")
  mkdir -p "$work/$name"
  echo "fuzz_$name: ${SECONDS_EACH}s"
  LD_PRELOAD="$RT/libclang_rt.asan-x86_64.so" "$BUILD/bin/fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "$work/$name" "$dir" 2>"$work/$name.log" || { tail -50 "$work/$name.log"; exit 1; }
  tail -1 "$work/$name.log"
done
echo "fuzz: all targets ran clean"

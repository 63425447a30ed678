#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short, bounded
# time over its committed seed corpus (the seeds are copied, never written),
# a few targets at a time.
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH=${FUZZ_SECONDS:-20}
PARALLEL=${FUZZ_PARALLEL:-4}
BUILD=build-fuzz
# The shared platform library links with --no-undefined, so the sanitizer
# runtime must be the shared one, for libraries and executables alike.
RT="$(clang -print-resource-dir)/lib/linux"
SAN_LINK="-shared-libsan -Wl,-rpath,$RT"
cmake -S . -B "$BUILD" -DFLEET_FUZZ=ON -DFLEET_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_SHARED_LINKER_FLAGS="$SAN_LINK" -DCMAKE_EXE_LINKER_FLAGS="$SAN_LINK" >/dev/null
# Every target declared under fuzz/<area>/ with a corpus folder of its name.
dirs=(fuzz/*/corpus/*/)
targets=()
for dir in "${dirs[@]}"; do
  targets+=("$(basename "$dir")")
done
cmake --build "$BUILD" -j"${FUZZ_JOBS:-6}" --target $(printf 'fuzz_%s ' "${targets[@]}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {  # corpus folder; its log ends in the last status line or the failure
  local dir=$1 name exe
  name=$(basename "$dir")
  exe=$(find "$BUILD/bin" -name "fuzz_$name" -type f | head -1)
  mkdir -p "$work/$name"
  if LD_PRELOAD="$RT/libclang_rt.asan-x86_64.so" "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=0 "$work/$name" "$dir" >"$work/$name.out" 2>"$work/$name.log"; then
    echo "fuzz_$name: $(tail -1 "$work/$name.log")"
  else
    echo "fuzz_$name FAILED:"
    tail -50 "$work/$name.log"
    return 1
  fi
}

echo "fuzz: ${#targets[@]} targets, ${SECONDS_EACH}s each, $PARALLEL at a time"
pids=()
failed=0
for dir in "${dirs[@]}"; do
  run_one "$dir" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$PARALLEL" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" = 0 ] || { echo "fuzz: a target failed"; exit 1; }
echo "fuzz: all targets ran clean"

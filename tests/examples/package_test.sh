#!/usr/bin/env bash
# One step of the package test: headers | example | deb.
#   package_test.sh STEP BUILD_DIR SOURCE_DIR CC CXX SAN_FLAGS
# Each step installs the build into a temporary prefix of its own and works
# outside the source tree; everything it starts listens on 127.0.0.1 and is
# stopped by its process id.
set -euo pipefail
step=$1 build=$2 src=$3 cc=$4 cxx=$5 san=${6:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/fleetcore-package.XXXXXX")
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libquorlin.so | head -1)")
[ -n "$libdir" ] || fail "no libquorlin.so under the prefix"

# Every public header alone, as strict C99 and as C++17, with nothing but
# the prefix's include folder; then all of them in one file.
step_headers() {
  local headers=("$prefix"/include/fleetcore/*.h) h name
  [ ${#headers[@]} -ge 4 ] || fail "expected the public headers under include/fleetcore, found ${headers[*]}"
  for h in "${headers[@]}"; do
    name=fleetcore/$(basename "$h")
    printf '#include <%s>\n#include <%s>\n' "$name" "$name" > "$work/one.c"
    "$cc" -std=c99 -Wall -Wextra -Wpedantic -Wstrict-prototypes -Werror -fsyntax-only \
      -I"$prefix/include" "$work/one.c" || fail "$name does not compile alone as C99"
    cp "$work/one.c" "$work/one.cpp"
    "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/include" "$work/one.cpp" \
      || fail "$name does not compile alone as C++17"
  done
  : > "$work/all.c"
  for h in "${headers[@]}"; do echo "#include <fleetcore/$(basename "$h")>" >> "$work/all.c"; done
  "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/include" "$work/all.c" \
    || fail "the public headers do not compile together as C99"
  cp "$work/all.c" "$work/all.cpp"
  "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/include" "$work/all.cpp" \
    || fail "the public headers do not compile together as C++17"
  # The sizes hosts see are the library's: 32-bit DWORD, pointer-sized HWND.
  cat > "$work/sizes.c" <<'C'
#include <fleetcore/types.h>
typedef char dword_is_32[sizeof(DWORD) == 4 ? 1 : -1];
typedef char long_is_32[sizeof(LONG) == 4 ? 1 : -1];
typedef char bool_is_int[sizeof(BOOL) == sizeof(int) ? 1 : -1];
typedef char wchar_is_16[sizeof(WCHAR) == 2 ? 1 : -1];
typedef char hwnd_is_pointer[sizeof(HWND) == sizeof(void*) ? 1 : -1];
typedef char lparam_is_pointer[sizeof(LPARAM) == sizeof(void*) ? 1 : -1];
#include <fleetcore/vessick_api.h>
typedef char gps_file_is_488[sizeof(_tagGPSFile) == 488 ? 1 : -1];
typedef char more_param_is_92[sizeof(SearchFileMoreParam) == 92 ? 1 : -1];
C
  "$cc" -std=c99 -Wall -Werror -Wno-unused-local-typedefs -fsyntax-only -I"$prefix/include" "$work/sizes.c" \
    || fail "fleetcore/types.h sizes differ from the library's"
  # Every entry point the C headers declare is exported by its library.
  # (The symbol list is read once: grep -q ending early would break nm's
  # pipe, which pipefail reports as a failure.)
  local lib sym
  for lib in quorlin vessick; do
    nm -D --defined-only "$libdir/lib$lib.so" > "$work/$lib.syms"
    for sym in $(grep -o "${lib^^}_[A-Za-z0-9]*(" "$prefix/include/fleetcore/${lib}_api.h" | tr -d '(' | sort -u); do
      grep -qw "$sym" "$work/$lib.syms" || fail "lib$lib.so does not export $sym"
    done
  done
  echo "headers: ${#headers[@]} public headers compile alone and together as C99 and C++17"
}

# Starts the installed fleet_sim with the arguments; sets sim_port.
start_sim() {
  "$prefix/bin/fleet_sim" "$@" > "$work/sim.out" 2>&1 &
  sim_pid=$!
  local i
  for i in $(seq 1 100); do
    sim_port=$(sed -n 's/^directory server 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
    [ -n "$sim_port" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/sim.out" >&2
  fail "fleet_sim did not start"
}

# Runs an example binary; the exit code is in $ran, its output in $work/run.out.
run_example() {
  set +e
  timeout 60 "$@" > "$work/run.out" 2>&1
  ran=$?
  set -e
}

step_example() {
  # Outside the source tree: a copy of the example folder.
  cp -r "$src/examples" "$work/examples"
  cmake -S "$work/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $san" -DCMAKE_EXE_LINKER_FLAGS="$san" >/dev/null \
    || fail "the example does not configure with find_package(fleetcore)"
  cmake --build "$work/cmake-build" >/dev/null || fail "the example does not build with find_package(fleetcore)"
  local via_cmake=$work/cmake-build/live_frames
  local via_pc=$work/live_frames_pc
  # shellcheck disable=SC2046
  "$cc" -std=c99 -Wall -Wextra -Werror $san -o "$via_pc" "$work/examples/live_frames.c" \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs fleetcore-quorlin fleetcore-vessick) -pthread \
    || fail "the example does not build with pkg-config"
  readelf -d "$via_cmake" | grep -q "$libdir" || fail "the find_package build has no run path to $libdir"

  start_sim --duration 120 --account demo:demo --account ops:s3cret --device DEMO0001 \
    --device CAR2="$prefix/share/fleetcore/h264_320x180_30f.h264"
  grep -q '^device CAR2 streams' "$work/sim.out" || fail "fleet_sim did not take the second device"

  run_example "$via_cmake" 127.0.0.1 "$sim_port" demo demo DEMO0001 3
  cat "$work/run.out"
  [ $ran -eq 0 ] || fail "the find_package build did not receive frames (exit $ran)"
  grep -Eq '^frames received: [3-9]|^frames received: [1-9][0-9]' "$work/run.out" || fail "fewer frames than asked"
  grep -q '^logged out' "$work/run.out" || fail "no log-out"

  # The pkg-config build finds the libraries by the loader's path only.
  LD_LIBRARY_PATH=$libdir run_example "$via_pc" 127.0.0.1 "$sim_port" ops s3cret CAR2 1
  cat "$work/run.out"
  [ $ran -eq 0 ] || fail "the pkg-config build did not receive a frame from the second device (exit $ran)"

  # Refusals: a wrong password ends at the login, an unknown device without
  # a frame.
  run_example "$via_cmake" 127.0.0.1 "$sim_port" ops wrong CAR2 1 5
  [ $ran -eq 2 ] || fail "a wrong password gave exit $ran, not 2: $(cat "$work/run.out")"
  run_example "$via_cmake" 127.0.0.1 "$sim_port" demo demo NOSUCH 1 3
  [ $ran -eq 3 ] || fail "an unknown device gave exit $ran, not 3: $(cat "$work/run.out")"

  # The installed host program finds its libraries and the demo video from bin/.
  run_example "$prefix/bin/fleet_host" --seconds 1 --jpeg "$work/capture.jpg"
  [ $ran -eq 0 ] || fail "the installed fleet_host failed (exit $ran): $(cat "$work/run.out")"

  # Ctrl-C stops the simulated platform in order.
  kill -INT "$sim_pid"
  local rc=0
  wait "$sim_pid" || rc=$?
  sim_pid=""
  [ $rc -eq 0 ] || fail "fleet_sim exited $rc after SIGINT"
  grep -q '^stopped (interrupted)' "$work/sim.out" || fail "fleet_sim did not report its stop: $(cat "$work/sim.out")"
  echo "example: built with find_package and pkg-config, frames received from fleet_sim"
}

step_deb() {
  (cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null) || fail "cpack -G DEB failed"
  local deb
  deb=$(ls "$work"/deb/*.deb)
  dpkg-deb -c "$deb" > "$work/contents"
  local f
  for f in bin/fleet_host bin/fleet_sim include/fleetcore/types.h include/fleetcore/quorlin_api.h \
           include/fleetcore/vessick_api.h include/fleetcore/brenlow_api.h cmake/fleetcore/fleetcoreConfig.cmake \
           pkgconfig/fleetcore-quorlin.pc libwinport.so libdralcet.so libskennow.so libwirrock.so libtalvane.so \
           libornmere.so libquorlin.so libvessick.so libbrenlow.so libzephtal_common.so libzephtal_custom.so \
           share/doc/fleetcore/README.md share/doc/fleetcore/examples/live_frames.c; do
    grep -q "/$f\$" "$work/contents" || fail "the package lacks $f"
  done
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for f in libavcodec libswscale libminizip; do
    echo "$depends" | grep -q "$f" || fail "the package does not depend on $f: $depends"
  done
  # The package's files are relocatable: unpacked anywhere, its pkg-config
  # files build the example and its fleet_sim serves it.
  dpkg-deb -x "$deb" "$work/unpacked"
  local root=$work/unpacked/usr pcdir
  pcdir=$(dirname "$(find "$root" -name fleetcore-quorlin.pc)")
  # shellcheck disable=SC2046
  "$cc" -std=c99 -Wall -Wextra -Werror $san -o "$work/live_frames_deb" "$src/examples/live_frames.c" \
    $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs fleetcore-quorlin fleetcore-vessick) -pthread \
    || fail "the example does not build against the unpacked package"
  prefix=$root
  start_sim --duration 60
  LD_LIBRARY_PATH=$(dirname "$pcdir") run_example "$work/live_frames_deb" 127.0.0.1 "$sim_port" demo demo DEMO0001 1
  [ $ran -eq 0 ] || fail "the example built against the package received no frame: $(cat "$work/run.out")"
  echo "deb: $(basename "$deb") holds the libraries and headers; Depends: $depends"
}

"step_$step"

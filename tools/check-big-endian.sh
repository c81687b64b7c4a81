#!/usr/bin/env bash
# Checks that a big-endian processor draws the same frames: builds the core
# and the headless host (vornikalo-crc, no image library) for s390x with
# Debian's cross compiler in BUILD_DIR (default build-s390x), runs it under
# qemu's user-mode emulator and compares its checksums with vornikalo-capture
# --crc of a native build (VORNIKALO_NATIVE_BUILD, default build/, built
# first where missing).
# usage: tools/check-big-endian.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-s390x}")
native=$(realpath -m "${VORNIKALO_NATIVE_BUILD:-$root/build}")
jobs=$(nproc)

"$root"/tools/install-deps.sh --big-endian
if [[ ! -x $native/vornikalo-capture ]]; then
  cmake -S "$root" -B "$native" -G Ninja
  cmake --build "$native" -j"$jobs" --target vornikalo-capture
fi

# Linked statically, so qemu needs no s390x libraries at run time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNIKALO_CRC_ONLY=ON \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=s390x \
  -DCMAKE_CXX_COMPILER=s390x-linux-gnu-g++ -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$build" -j"$jobs" --target vornikalo-crc
file "$build/vornikalo-crc" | grep -q "MSB" || { echo "check-big-endian: $build/vornikalo-crc is not big-endian"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=(
  "--seed 1"
  "--seed 2"
  "--seed 18446744073709551615"
  "--seed 7 --key-at 300"
)
for assets in assets/zizido.1 tests/data/test-zizido.1; do
  for run in "${runs[@]}"; do
    read -r -a args <<<"$run"
    "$native"/vornikalo-capture --assets "$root/$assets" "${args[@]}" --crc >"$work/native.crc" 2>/dev/null
    qemu-s390x "$build/vornikalo-crc" --assets "$root/$assets" "${args[@]}" >"$work/s390x.crc"
    if ! cmp -s "$work/native.crc" "$work/s390x.crc"; then
      echo "check-big-endian: $run on $assets differs on s390x; first differences:"
      diff "$work/native.crc" "$work/s390x.crc" | head -n 10
      exit 1
    fi
    echo "$run on $assets: $(wc -l <"$work/native.crc") frames, the same on s390x ($(sha256sum <"$work/s390x.crc" | cut -c1-16))"
  done
done
echo "check-big-endian: the same frames on s390x (big-endian) as on $(uname -m)"

#!/usr/bin/env bash
# Checks that a WebAssembly build with SIMD (-msimd128, the Simd128 span
# path) draws the same frames: builds the core, the headless host
# (vornikalo-crc) and the span-path tests with Emscripten for node in
# BUILD_DIR (default build-wasm-simd), and the tests with the sanitizers in
# BUILD_DIR-sanitize, runs the tests under node, and
# compares vornikalo-crc's checksums under node with vornikalo-capture --crc
# of a native build (VORNIKALO_NATIVE_BUILD, default build/, built first
# where missing) over several seeds, with and without a key, on both asset
# files.
# usage: tools/check-wasm-simd.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-wasm-simd}")
native=$(realpath -m "${VORNIKALO_NATIVE_BUILD:-$root/build}")
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# Emscripten (with node) and GoogleTest's sources, which libgtest-dev brings.
"$root"/tools/install-deps.sh --web
if [[ ! -x $native/vornikalo-capture ]]; then
  cmake -S "$root" -B "$native" -G Ninja
  cmake --build "$native" -j"$jobs" --target vornikalo-capture
fi

# Debian's emcc runs its JavaScript optimiser with node, which finds its
# modules there; Debian's node fetches, which Emscripten 3.1.6's loader
# takes for a browser's, unless told not to.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
run_node() { node --no-experimental-fetch "$@"; }

configure() {  # folder, compile and link flags
  emcmake cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNIKALO_CRC_ONLY=ON \
    -DVORNIKALO_WASM_CHECKS=ON -DVORNIKALO_WINDOW=OFF -DVORNIKALO_TESTS=OFF -DVORNIKALO_BENCH=OFF \
    -DVORNIKALO_HARDENING=OFF -DCMAKE_CXX_FLAGS="$2" \
    -DCMAKE_EXE_LINKER_FLAGS="-sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 $2" >/dev/null
}
configure "$build" -msimd128
cmake --build "$build" -j"$jobs" --target vornikalo-crc vornikalo_span_path_tests
# The span-path tests again with Emscripten's address and undefined-behaviour
# sanitizers, which catch a store past the picture's last byte that gives
# the byte the value it held.
configure "$build-sanitize" "-msimd128 -fsanitize=address,undefined"
cmake --build "$build-sanitize" -j"$jobs" --target vornikalo_span_path_tests

# The Simd128 path against the scalar one: random triangles, whole runs, the
# golden frames.
for tests in "$build" "$build-sanitize"; do
  run_node "$tests/vornikalo_span_path_tests.js" --gtest_brief=1 ||
    { echo "check-wasm-simd: the span-path tests failed under node ($tests)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each seed alone and with a key waiting from a frame in the run's middle.
runs=()
key_at=100
for seed in 1 2 3 7 42 1000 18446744073709551615; do
  runs+=("--seed $seed" "--seed $seed --key-at $key_at")
  key_at=$((key_at + 57))
done
for assets in assets/zizido.1 tests/data/test-zizido.1; do
  for run in "${runs[@]}"; do
    read -r -a args <<<"$run"
    "$native"/vornikalo-capture --assets "$root/$assets" "${args[@]}" --crc >"$work/native.crc" 2>/dev/null
    run_node "$build/vornikalo-crc.js" --assets "$root/$assets" "${args[@]}" >"$work/wasm.crc"
    if ! cmp -s "$work/native.crc" "$work/wasm.crc"; then
      echo "check-wasm-simd: $run on $assets differs in WebAssembly with SIMD; first differences:"
      diff "$work/native.crc" "$work/wasm.crc" | head -n 10
      exit 1
    fi
    echo "$run on $assets: $(wc -l <"$work/native.crc") frames, the same in WebAssembly with SIMD"
  done
done
echo "check-wasm-simd: the same frames in WebAssembly with SIMD (simd128) as on $(uname -m)"

#!/usr/bin/env bash
# Times whole runs (seed 1 on the shipped asset file, under virtual time)
# in WebAssembly under node, by performance.now (bench/wasm_runs.cpp):
#   builds: a scalar build against one with -msimd128 on its own path
#     (simd128), the same flags otherwise: each round a fresh node process
#     of each, RUNS runs timed (default 7) after 3 untimed ones (V8 compiles
#     hot WebAssembly functions again, optimised, a while after they first
#     run);
#   paths: the -msimd128 build's simd128 and scalar paths in one process,
#     the runs alternating (2 RUNS timed after 4 untimed), so that both see
#     the machine alike; the round's figure is the ratio of their medians.
# ROUNDS rounds (default 11), the builds interleaved; prints each round and
# the median and range over the rounds.
#
#   bench/wasm-simd.sh [ROUNDS] [RUNS]   (build folders: $VORNIKALO_WASM_BENCH_BUILD-scalar
#                                         and -simd, default build-wasm-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${VORNIKALO_WASM_BENCH_BUILD:-$root/build-wasm-bench}")
rounds=${1:-11}
runs=${2:-7}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

configure() {  # folder, extra compile and link flags
  emcmake cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNIKALO_CRC_ONLY=ON \
    -DVORNIKALO_WASM_CHECKS=ON -DVORNIKALO_WINDOW=OFF -DVORNIKALO_TESTS=OFF -DVORNIKALO_BENCH=OFF \
    -DVORNIKALO_HARDENING=OFF -DCMAKE_CXX_FLAGS="$2" \
    -DCMAKE_EXE_LINKER_FLAGS="-sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 $2" >/dev/null
  cmake --build "$1" -j8 --target vornikalo_wasm_runs >/dev/null
}
configure "$build-scalar" ""
configure "$build-simd" "-msimd128"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
summary() { sort -n "$1" | awk -v name="$2" -v unit="$3" '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%s: median %.3f%s, range %.3f..%.3f over %d rounds\n", name, m, unit, v[1], v[NR], NR }'; }
runs_of() {  # folder, warm-up runs, runs, paths...: "path ms" a timed run
  local folder=$1 warm=$2 count=$3
  shift 3
  node --no-experimental-fetch "$folder/vornikalo_wasm_runs.js" "$root/assets/zizido.1" 1 $((warm + count)) "$@" |
    awk -v warm="$warm" 'NR > warm { print $1, $2 }'
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((round = 1; round <= rounds; ++round)); do
  scalar=$(runs_of "$build-scalar" 3 "$runs" | awk '{ print $2 }' | median)
  simd=$(runs_of "$build-simd" 3 "$runs" | awk '{ print $2 }' | median)
  runs_of "$build-simd" 4 $((2 * runs)) simd128 scalar >"$work/paths"
  on_simd128=$(awk '$1 == "simd128" { print $2 }' "$work/paths" | median)
  on_scalar=$(awk '$1 == "scalar" { print $2 }' "$work/paths" | median)
  ratio=$(awk -v a="$on_simd128" -v b="$on_scalar" 'BEGIN { printf "%.3f", a / b }')
  echo "$scalar" >>"$work/scalar-build"
  echo "$simd" >>"$work/simd-build"
  echo "$ratio" >>"$work/ratio"
  echo "round $round: scalar build $scalar ms, simd build $simd ms; in one process simd128 $on_simd128 ms, scalar $on_scalar ms, ratio $ratio"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
summary "$work/scalar-build" "scalar build, a whole run" " ms"
summary "$work/simd-build" "-msimd128 build (simd128), a whole run" " ms"
summary "$work/ratio" "simd128 / scalar path in one -msimd128 process" ""

#!/usr/bin/env bash
# Times whole runs (seed 1 on the shipped asset file, under virtual time)
# in WebAssembly under node: a scalar build, and a build with -msimd128 on
# its own span path (simd128) and forced to the scalar one, the same flags
# otherwise. ROUNDS rounds (default 7), the three interleaved, each a fresh
# node process timing RUNS runs in it (default 5) by performance.now after 3
# untimed ones (V8 compiles hot WebAssembly functions again, optimised, a
# while after they first run); prints each round's median run and, at the
# end, the median and range of those.
#
#   bench/wasm-simd.sh [ROUNDS] [RUNS]   (build folders: $VORNIKALO_WASM_BENCH_BUILD-scalar
#                                         and -simd, default build-wasm-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${VORNIKALO_WASM_BENCH_BUILD:-$root/build-wasm-bench}")
rounds=${1:-7}
runs=${2:-5}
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kinds=("scalar-build:$build-scalar:" "simd-build/simd128:$build-simd:simd128" "simd-build/scalar:$build-simd:scalar")
for ((round = 1; round <= rounds; ++round)); do
  line="round $round:"
  for kind in "${kinds[@]}"; do
    IFS=: read -r name folder path <<<"$kind"
    node --no-experimental-fetch "$folder/vornikalo_wasm_runs.js" "$root/assets/zizido.1" 1 $((runs + 3)) $path |
      awk 'NR > 3 { print $1 }' >"$work/runs"
    m=$(median <"$work/runs")
    echo "$m" >>"$work/$(echo "$name" | tr / -)"
    line+=" $name $m ms"
  done
  echo "$line"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in "${kinds[@]}"; do
  name=${kind%%:*}
  file=$work/$(echo "$name" | tr / -)
  echo "$name: median $(median <"$file") ms a whole run, range $(sort -n "$file" | head -1)..$(sort -n "$file" | tail -1) ms over $rounds rounds"
done

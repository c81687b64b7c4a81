#!/usr/bin/env bash
# Builds the benchmarks optimised as they are measured (-O2, no assertions)
# in their own build folder and runs them; any arguments go to the benchmark
# program (e.g. --benchmark_repetitions=5 --benchmark_filter=frame).
#
#   bench/run.sh [benchmark options]     (build folder: $VORNIKALO_BENCH_BUILD,
#                                         default build-bench)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VORNIKALO_BENCH_BUILD:-$root/build-bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DVORNIKALO_BENCH=ON >/dev/null
cmake --build "$build" --target vornikalo_bench vornikalo-capture >/dev/null
exec "$build/bench/vornikalo_bench" "$@"

#!/usr/bin/env bash
# Builds the demo's web page with Emscripten into BUILD_DIR/site (default
# build-web/site): index.html, its script, style and pictures, vornikalo.js,
# .wasm and .data, the names of all but index.html holding a hash of their
# content, for a web server (tools/serve-web.sh serves it on this machine);
# vornikalo.html, the page in one file, which also plays opened from disk;
# and a gzip-compressed copy (.gz) beside every file. Prints the files' sizes.
#
# The page's pictures are made by the capture tool: $VORNIKALO_CAPTURE_TOOL,
# or one built natively in BUILD_DIR/native. VORNIKALO_WEB_SITE_URL (an
# address ending in /) gives the share tags whole addresses.
# usage: tools/build-web.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}

if ! command -v emcmake >/dev/null; then
  echo "build-web: emcmake not found; install Emscripten with tools/install-deps.sh --web" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi

capture=${VORNIKALO_CAPTURE_TOOL:-}
if [[ -z $capture ]]; then
  native=()
  if [[ ! -f "$build/native/CMakeCache.txt" ]]; then native=("${generator[@]}"); fi
  cmake -S "$root" -B "$build/native" "${native[@]}" -DCMAKE_BUILD_TYPE=Release -DVORNIKALO_WINDOW=OFF \
    -DVORNIKALO_TESTS=OFF -DVORNIKALO_BENCH=OFF >/dev/null
  cmake --build "$build/native" --target vornikalo-capture -j"$(nproc)" >/dev/null
  capture=$build/native/vornikalo-capture
fi

if [[ -f "$build/CMakeCache.txt" ]]; then generator=(); fi
emcmake cmake -S "$root" -B "$build" "${generator[@]}" -DVORNIKALO_WEB=ON -DCMAKE_BUILD_TYPE=Release \
  -DVORNIKALO_CAPTURE_TOOL="$capture" -DVORNIKALO_WEB_SITE_URL="${VORNIKALO_WEB_SITE_URL:-}"
cmake --build "$build" -j"$(nproc)"
echo "build-web: the page is in $build/site (in one file: $build/site/vornikalo.html)"

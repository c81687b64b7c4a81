#!/usr/bin/env bash
# Builds the demo's web page with Emscripten into BUILD_DIR/site (default
# build-web/site): index.html, its script and style, vornikalo.js, .wasm and
# .data, for a web server (tools/serve-web.sh serves it on this machine);
# vornikalo.html, the page in one file, which also plays opened from disk;
# and a gzip-compressed copy (.gz) beside every file.
# usage: tools/build-web.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}

if ! command -v emcmake >/dev/null; then
  echo "build-web: emcmake not found; install Emscripten with tools/install-deps.sh --web" >&2
  exit 1
fi

generator=()
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
emcmake cmake -S "$root" -B "$build" "${generator[@]}" -DVORNIKALO_WEB=ON -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
echo "build-web: the page is in $build/site (in one file: $build/site/vornikalo.html)"

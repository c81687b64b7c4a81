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
build=$(realpath -m "${1:-$root/build-web}")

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

# giflib for the page's GIF worker: Debian's source package, the one the
# capture tool links, built with emcc once and kept in BUILD_DIR/giflib.
giflib=$build/giflib
if [[ ! -f $giflib/lib/libgif.a ]]; then
  "$root/tools/deb-src.sh" giflib build-web
  echo "build-web: giflib from Debian's source package, with emcc"
  rm -rf "$giflib"
  mkdir -p "$giflib/download" "$giflib/objects" "$giflib/lib" "$giflib/include"
  if ! (cd "$giflib/download" && apt-get source -q --download-only giflib &&
        dpkg-source -x ./*.dsc "$giflib/source") >"$giflib/unpack.log" 2>&1; then
    cat "$giflib/unpack.log" >&2
    echo "build-web: cannot get Debian's source package giflib" >&2
    rm -rf "$giflib/lib"
    exit 1
  fi
  # The library's own files, as its Makefile builds libgif.
  for name in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    emcc -O2 -c "$giflib/source/$name.c" -o "$giflib/objects/$name.o"
  done
  cp "$giflib/source/gif_lib.h" "$giflib/include/"
  emar rcs "$giflib/lib/libgif.a.partial" "$giflib/objects"/*.o
  mv "$giflib/lib/libgif.a.partial" "$giflib/lib/libgif.a"
  rm -rf "$giflib/download"
fi

if [[ -f "$build/CMakeCache.txt" ]]; then generator=(); fi
emcmake cmake -S "$root" -B "$build" "${generator[@]}" -DVORNIKALO_WEB=ON -DCMAKE_BUILD_TYPE=Release \
  -DVORNIKALO_CAPTURE_TOOL="$capture" -DVORNIKALO_WEB_SITE_URL="${VORNIKALO_WEB_SITE_URL:-}" \
  -DVORNIKALO_WEB_GIFLIB="$giflib"
cmake --build "$build" -j"$(nproc)"
echo "build-web: the page is in $build/site (in one file: $build/site/vornikalo.html)"

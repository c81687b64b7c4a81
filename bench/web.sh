#!/usr/bin/env bash
# The web page's main-thread time per frame in headless Chromium at
# 1920 x 1080 full screen, beside an empty frame (bench/web_frames.mjs).
# Builds the page (tools/build-web.sh) and the capture tool in their build
# folders and installs the test's packages into the page's build folder.
#   bench/web.sh [--seed N] [--runs N] [...]   (bench/web_frames.mjs lists its options;
#   build folders: $VORNIKALO_WEB_BUILD, default build-web; $VORNIKALO_BUILD, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=${VORNIKALO_WEB_BUILD:-$root/build-web}
native=${VORNIKALO_BUILD:-$root/build}

"$root/tools/build-web.sh" "$web" >/dev/null
cmake -S "$root" -B "$native" -G Ninja >/dev/null
cmake --build "$native" --target vornikalo-capture >/dev/null
mkdir -p "$web/node"
if ! cmp -s "$root/tests/web/package-lock.json" "$web/node/package-lock.json"; then
  cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$web/node/"
  npm ci --prefix "$web/node" --cache "$web/npm-cache" --no-audit --no-fund --loglevel=error
fi
exec node "$root/bench/web_frames.mjs" "$web/site" "$native/vornikalo-capture" "$root/assets/zizido.1" \
  "$web/node" "$@"

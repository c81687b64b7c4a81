#!/usr/bin/env bash
# The web page test, for ctest: builds the page with Emscripten into WORK_DIR,
# then plays it in headless Chromium (page.test.mjs), leaving pictures of the
# page at a few sizes in WORK_DIR/screenshots. Exits 77 (skipped) when
# emcc, chromium or node is missing.
# usage: run.sh CAPTURE_TOOL WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
capture=$1
work=$2

for tool in emcc chromium node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "web page test skipped: $tool is not installed (tools/install-deps.sh --test installs it)"
    exit 77
  fi
done

rm -rf "$work/failed" "$work/screenshots"
mkdir -p "$work"
if ! "$root/tools/build-web.sh" "$work/build" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "web page test: the page did not build" >&2
  exit 1
fi

# The test's one package, at the versions of the lock file.
if [[ ! -f "$here/node_modules/.package-lock.json" || "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi

export VORNIKALO_SITE="$work/build/site"
export VORNIKALO_CAPTURE="$capture"
export VORNIKALO_ASSETS="$root/assets/zizido.1"
export VORNIKALO_OUT="$work/failed"
export VORNIKALO_SCREENSHOTS="$work/screenshots"
exec node --test "$here/page.test.mjs"

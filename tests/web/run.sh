#!/usr/bin/env bash
# The web page test, for ctest, in two parts:
#   run.sh setup CAPTURE_TOOL WORK_DIR
#     builds the page with Emscripten into WORK_DIR/build and installs the
#     test's one package (playwright-core, at the lock file's version) into
#     WORK_DIR/node; the cases share both.
#   run.sh case CASE CAPTURE_TOOL WORK_DIR
#     plays the page in headless Chromium (page.test.mjs), running the case
#     CASE ("id" or "id/share/shares"), in a temporary folder of its own that
#     it removes at the end; pictures of failed comparisons go to
#     WORK_DIR/failed, pictures of the page at a few sizes to
#     WORK_DIR/screenshots.
# Exits 77 (skipped) when emcc, chromium, node or npm is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
part=$1
shift

for tool in emcc chromium node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "web page test skipped: $tool is not installed (tools/install-deps.sh --test installs it)"
    exit 77
  fi
done

case $part in
  setup)
    capture=$1
    work=$2
    rm -rf "$work/failed" "$work/screenshots"
    mkdir -p "$work/node"
    if ! VORNIKALO_CAPTURE_TOOL=$capture "$root/tools/build-web.sh" "$work/build" >"$work/build.log" 2>&1; then
      cat "$work/build.log"
      echo "web page test: the page did not build" >&2
      exit 1
    fi
    # Installed again when the lock file changes; npm's cache is kept in the
    # build tree too.
    if ! cmp -s "$here/package-lock.json" "$work/node/package-lock.json" ||
       [[ ! -f "$work/node/node_modules/.package-lock.json" ]]; then
      cp "$here/package.json" "$here/package-lock.json" "$work/node/"
      npm ci --prefix "$work/node" --cache "$work/npm-cache" --no-audit --no-fund --loglevel=error
    fi
    ;;
  case)
    chosen=$1
    capture=$2
    work=$3
    temp=$(mktemp -d "${TMPDIR:-/tmp}/vornikalo-web-XXXXXX")
    trap 'rm -rf "$temp"' EXIT
    # The browser's profile and anything else it writes go there too.
    export TMPDIR=$temp
    export VORNIKALO_CASE=$chosen
    export VORNIKALO_NODE_PREFIX="$work/node"
    export VORNIKALO_SITE="$work/build/site"
    export VORNIKALO_CAPTURE="$capture"
    export VORNIKALO_ASSETS="$root/assets/zizido.1"
    export VORNIKALO_OUT="$work/failed"
    export VORNIKALO_SCREENSHOTS="$work/screenshots"
    node --test "$here/page.test.mjs"
    ;;
  *)
    echo "usage: run.sh setup CAPTURE_TOOL WORK_DIR | run.sh case CASE CAPTURE_TOOL WORK_DIR" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Serves the web page built by tools/build-web.sh on this machine only, for a
# local look: http://127.0.0.1:PORT/ (default 8000), the page in one file at
# /vornikalo.html. The .gz copies are not used here.
# usage: tools/serve-web.sh [PORT] [SITE_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8000}
site=${2:-$root/build-web/site}
if [[ ! "$port" =~ ^[0-9]{1,5}$ ]] || (( port < 1 || port > 65535 )); then
  echo "serve-web: the port must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi
if [[ ! -f "$site/index.html" ]]; then
  echo "serve-web: no page in $site; build it first with tools/build-web.sh" >&2
  exit 1
fi
echo "serve-web: http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"

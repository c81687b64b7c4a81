#!/usr/bin/env bash
# Checks that the demo's core library defines no writable data: no objects in
# its .bss or .data sections (nm's B, b, D and d), so that all of the demo's
# state is the Demo value its host owns. Read-only data passes, and so do the
# compiler's weak references for exception handling (V).
#
#   tools/check-core-data.sh LIBRARY.a
#
# Meant for the plain build: coverage and sanitizer builds add counters of
# their own.
set -euo pipefail
library=${1:?usage: check-core-data.sh LIBRARY.a}
[[ -f "$library" ]] || { echo "check-core-data: no $library" >&2; exit 2; }

found=$(nm --defined-only -C "$library" | awk '$2 ~ /^[BbDd]$/' | grep -v 'guard variable' || true)
if [[ -n "$found" ]]; then
  echo "check-core-data: $library defines writable data:" >&2
  printf '%s\n' "$found" >&2
  exit 1
fi
echo "check-core-data: $library defines no writable data"

#!/usr/bin/env bash
# golden_run.sh EXPECTED COMMAND...: runs the command and compares its
# standard output with EXPECTED line for line, showing the first difference.
set -u
expected=$1
shift
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$@" >"$actual" 2>/dev/null || { echo "command failed with exit code $?: $*"; exit 1; }
if ! cmp -s "$expected" "$actual"; then
  echo "output differs from $expected; first differences:"
  diff "$expected" "$actual" | head -n 10
  exit 1
fi
echo "$(wc -l <"$actual") lines equal $expected"

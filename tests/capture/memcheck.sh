#!/usr/bin/env bash
# memcheck.sh [CAPTURE]: one whole run of the capture tool under valgrind's
# memcheck, writing checksums, a camera trace and two pictures. Fails on any
# memory error or leak, and when the frames or the flight differ from the
# run without valgrind.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
capture=${1:-$root/build/vornikalo-capture}
data=$root/tests/data
command -v valgrind >/dev/null || { echo "memcheck.sh: valgrind is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
  --errors-for-leak-kinds=all --track-origins=yes --log-file="$work/memcheck.log" \
  "$capture" --assets "$data/test-zizido.1" --seed 1 --crc --trace "$work/trace.txt" \
  --png "$work/shots" --frames 0,300 >"$work/crc.txt" 2>"$work/stderr.txt" || status=$?
if [[ $status -ne 0 ]]; then
  cat "$work/memcheck.log" "$work/stderr.txt"
  echo "memcheck.sh: the run under memcheck failed with exit code $status"
  exit 1
fi
grep -E "ERROR SUMMARY|in use at exit|All heap blocks" "$work/memcheck.log" | sed 's/^==[0-9]*== //'
cmp "$data/seed1.crc" "$work/crc.txt" || { echo "memcheck.sh: the frames differ"; exit 1; }
cmp "$data/seed1.trace" "$work/trace.txt" || { echo "memcheck.sh: the flight differs"; exit 1; }
[[ -s $work/shots/frame_000.png && -s $work/shots/frame_300.png ]] ||
  { echo "memcheck.sh: the pictures are missing"; exit 1; }
echo "memcheck.sh: no memory errors, no leaks, the same frames and flight"

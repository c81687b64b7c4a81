#!/usr/bin/env bash
# Counts the instructions of a full run of the capture tool (seed 1) on the
# shipped asset file under valgrind's callgrind: a count that does not move
# with the machine's load. Prints the program's total, and the instructions
# spent inside each frame's draw_frame() and end_frame() (mean, smallest,
# largest, the five heaviest frames and the benchmarks' sampled frames).
#
#   bench/callgrind.sh [BUILD_DIR [FILLERS]]
#     BUILD_DIR: default build; FILLERS: the span path,
#     scalar, avx2, avx2-lanes or auto (default: the capture tool's own choice)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
fillers="${2:-}"
capture="$build/vornikalo-capture"
assets="$root/assets/zizido.1"

if ! command -v valgrind >/dev/null; then
  echo "callgrind.sh: valgrind is not installed (apt-get install valgrind)" >&2
  exit 2
fi
if [[ ! -x "$capture" ]]; then
  echo "callgrind.sh: no $capture; build it first (cmake --build $build)" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

# The first line of a callgrind file's "summary:" or "totals:" record.
events_of() { awk '/^(summary|totals):/ { print $2; exit }' "$1"; }

# The whole program.
valgrind --tool=callgrind --callgrind-out-file="$work/total.out" \
  "$capture" --assets "$assets" --seed 1 ${fillers:+--fillers "$fillers"} --crc >"$work/total.crc" 2>"$work/total.log"
total=$(events_of "$work/total.out")

# Only inside draw_frame() and end_frame(), one dump after each frame's
# end_frame().
valgrind --tool=callgrind --callgrind-out-file="$work/frame.out" \
  --collect-atstart=no --toggle-collect='vornikalo::draw_frame(*' \
  --toggle-collect='vornikalo::end_frame(*' --dump-after='vornikalo::end_frame(*' \
  "$capture" --assets "$assets" --seed 1 ${fillers:+--fillers "$fillers"} --crc >"$work/frame.crc" 2>"$work/frame.log"

frames=$(wc -l <"$work/frame.crc")
: >"$work/per_frame"
# Dumps are numbered in the order taken: dump k follows frame k - 1.
for dump in "$work"/frame.out.*; do
  n="${dump##*.}"
  [[ "$n" =~ ^[0-9]+$ ]] || continue
  echo "$((n - 1)) $(events_of "$dump")" >>"$work/per_frame"
done

sort -n -k1,1 "$work/per_frame" | awk -v total="$total" -v frames="$frames" '
  { sum += $2; if (min == "" || $2 < min) { min = $2; min_frame = $1 }
    if ($2 > max) { max = $2; max_frame = $1 } n++ }
  END {
    if (n != frames) { printf "callgrind.sh: %d dumps for %d frames\n", n, frames > "/dev/stderr"; exit 1 }
    printf "instructions, whole program:   %d\n", total
    printf "frames:                        %d\n", frames
    printf "instructions per frame (mean): %d\n", sum / n
    printf "  least: %d (frame %d), most: %d (frame %d)\n", min, min_frame, max, max_frame
    printf "  draw_frame() and end_frame() in all frames: %d\n", sum
  }'
echo "heaviest frames (frame, instructions):"
sort -k2,2nr "$work/per_frame" | head -5 | awk '{ printf "  %d %d\n", $1, $2 }'
echo "the benchmarks' sampled frames (frame, instructions):"
awk '$1 == 1 || $1 == 123 || $1 == 150 || $1 == 300 || $1 == 450 || $1 == 540 { printf "  %d %d\n", $1, $2 }' \
  "$work/per_frame" | sort -n

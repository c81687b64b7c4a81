#!/bin/bash
# Makes the pictures of docs/how-it-works.md with the capture tool, from the
# shipped asset file: one frame of one seed drawn step by step (--stages),
# a few frames along the camera's flight, and the demo's images as it shows
# them (--dump-assets). A test (vornikalo_stage_tests, GuidePictures) checks
# that the committed pictures hold the palette indices this makes now; after
# a change to what a frame looks like, run this again and commit the result.
#
#   tools/make-guide-pictures.sh [CAPTURE [FOLDER]]
#
# CAPTURE: the capture tool (default build/vornikalo-capture); FOLDER: where
# the pictures go (default docs/how-it-works), its old pictures replaced.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
capture=${1:-$root/build/vornikalo-capture}
out=${2:-$root/docs/how-it-works}

# The chosen frame: the moon, the tree, the snow and a message all show.
seed=1
frame=240
flight_frames=(0 90 160 300 400 550)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { "$capture" --assets "$root/assets/zizido.1" --seed "$seed" "$@" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }; }

run --stages "$frame" "$work/pictures" --scale 2
run --dump-assets "$work/images"
mv "$work/images"/*.png "$work/pictures/"
list=$(IFS=,; echo "${flight_frames[*]}")
run --png "$work/flight" --frames "$list"
for f in "${flight_frames[@]}"; do
  printf -v name 'frame_%03d.png' "$f"
  printf -v flight 'flight-%03d.png' "$f"
  mv "$work/flight/$name" "$work/pictures/$flight"
done

mkdir -p "$out"
rm -f "$out"/*.png
mv "$work/pictures"/*.png "$out/"
echo "made $(ls "$out"/*.png | wc -l) pictures in $out"

#!/bin/bash
# Makes the screenshots the metainfo names (packaging/*.metainfo.xml.in)
# with the capture tool, from the shipped asset file: whole frames at 4:3,
# as a monitor showed them. A test (vornikalo_stage_tests,
# GuidePicturesTest) checks that the committed ones hold what this makes now.
#
#   tools/make-screenshots.sh [CAPTURE [FOLDER]]
#
# CAPTURE: the capture tool (default build/vornikalo-capture); FOLDER: where
# they go (default docs/screenshots), its old pictures replaced.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
capture=${1:-$root/build/vornikalo-capture}
out=${2:-$root/docs/screenshots}

# The tree, the moon and a greeting; then the tree from further along the
# camera's flight.
seed=1
frames=(240 400)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$(IFS=,; echo "${frames[*]}")
"$capture" --assets "$root/assets/zizido.1" --seed "$seed" --aspect --png "$work/frames" --frames "$list" \
  2>"$work/log" || { cat "$work/log" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out"/*.png
for f in "${frames[@]}"; do
  printf -v name 'frame_%03d.png' "$f"
  mv "$work/frames/$name" "$out/frame-$f.png"
done
echo "made ${#frames[@]} screenshots in $out"

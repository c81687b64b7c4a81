#!/usr/bin/env bash
# Times a whole-run recording in each format with the capture tool: seed 1 on
# the shipped asset file, wall and CPU time (user + system, ffmpeg included)
# and the size of what it wrote. The floor, timed first in the same run, is
# the same run with only --crc: the demo itself with no picture written.
#
#   bench/recordings.sh [CAPTURE [ROUNDS]]   (default: build/vornikalo-capture, 1)
#
# Rows: format, wall s, CPU s, size in bytes. With ROUNDS > 1 every row is
# timed that many times, the formats taken in turn.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
capture="${1:-$root/build/vornikalo-capture}"
rounds="${2:-1}"
assets="$root/assets/zizido.1"

if [[ ! -x "$capture" ]]; then
  echo "recordings.sh: no $capture; build it first" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

# name, then the capture tool's options ({out} is the output's path)
formats=(
  "crc|--crc"
  "png|--png {out}"
  "gif|--gif {out}.gif"
  "y4m|--y4m {out}.y4m"
  "mp4|--video {out}.mp4"
  "mov|--video {out}.mov"
  "mkv|--video {out}.mkv"
  "webm|--video {out}.webm"
  "webm-fast|--video {out}.webm --speed fast"
  "webm-small|--video {out}.webm --speed small"
)

printf '%-5s %8s %8s %12s\n' format wall_s cpu_s bytes
for ((round = 0; round < rounds; ++round)); do
  for row in "${formats[@]}"; do
    name="${row%%|*}"
    read -r -a options <<<"${row#*|}"
    options=("${options[@]//\{out\}/$work/$name}")
    /usr/bin/time -f '%e %U %S' -o "$work/time" \
      "$capture" --seed 1 --assets "$assets" "${options[@]}" >"$work/stdout" 2>"$work/stderr" ||
      { cat "$work/stderr" >&2; exit 1; }
    read -r wall user system <"$work/time"
    if [[ $name == crc ]]; then
      bytes=$(stat -c %s "$work/stdout")
    else
      bytes=$(du -sb --apparent-size "$work/$name"* | awk '{ s += $1 } END { printf "%.0f", s }')
    fi
    printf '%-5s %8.2f %8.2f %12d\n' "$name" "$wall" "$(echo "$user + $system" | bc)" "$bytes"
    rm -rf -- "$work/$name"*
  done
done

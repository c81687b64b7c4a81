#!/usr/bin/env bash
# capture_runs.sh CAPTURE ASSETS: whole runs of the capture tool, checked for
# their length, the end after a key and the frame pacing under virtual time.
set -u
capture=$1
assets=$2
failures=0

check() {  # check DESCRIPTION ACTUAL EXPECTED
  if [[ "$2" != "$3" ]]; then
    echo "FAIL $1: got '$2', expected '$3'"
    failures=$((failures + 1))
  fi
}

run() { "$capture" --assets "$assets" --seed 1 --crc "$@" 2>/dev/null; }

full=$(run)
check "frames in a full run" "$(wc -l <<<"$full")" 551
check "first frame" "$(head -n 1 <<<"$full" | cut -d' ' -f2)" 0
check "last frame" "$(tail -n 1 <<<"$full" | cut -d' ' -f2)" 550
check "delays of frames 0..8" "$(awk '$2 <= 8 {print $4}' <<<"$full" | sort -u)" 50
check "delays of frames 9..18" "$(awk '$2 >= 9 && $2 <= 18 {print $4}' <<<"$full" | sort -u)" 55
check "delays of the last two frames" "$(tail -n 2 <<<"$full" | cut -d' ' -f4 | sort -u)" 325

# A key first seen in frame F ends the demo after frame F + 2, except where
# the frame counted 548 restarts the end sequence.
while read -r key last; do
  check "last frame with a key at $key" "$(run --key-at "$key" | tail -n 1 | cut -d' ' -f2)" "$last"
done <<'CASES'
0 2
100 102
546 548
547 550
548 550
600 550
CASES

if ((failures > 0)); then exit 1; fi
echo "all capture runs as expected"

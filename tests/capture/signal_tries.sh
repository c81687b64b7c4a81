#!/usr/bin/env bash
# signal_tries.sh CAPTURE ASSETS [TRIES]: interrupts recordings at random
# times with SIGINT, SIGTERM, SIGHUP and SIGQUIT, TRIES times each (default
# 20): an earlier folder of pictures stays file for file as it was, a video
# leaves no file and no ffmpeg behind. Run by hand; the test suite runs a few
# tries of each in recording_test.cpp.
set -u
capture=$1
assets=$2
tries=${3:-20}
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { "$capture" --assets "$assets" --seed 1 "$@" 2>/dev/null; }

# Starts the tool in the background with the signal's default action (a
# shell's background job would ignore SIGINT and SIGQUIT), waits a random
# time up to $1 ms, sends $2; the exit status.
interrupt() {
  local wait_ms=$1 sig=$2
  shift 2
  ( trap - INT QUIT; exec "$capture" --assets "$assets" --seed 1 "$@" 2>/dev/null ) &
  local pid=$!
  sleep "$(printf '0.%03d' $((RANDOM % wait_ms)))"
  kill -s "$sig" "$pid" 2>/dev/null
  wait "$pid"
}

run --png "$work/shots" --frames 0-20 || fail "the first run of pictures"
echo kept >"$work/shots/notes.txt"
before=$(cd "$work/shots" && sha256sum -- *)
for sig in INT TERM HUP QUIT; do
  completed=0
  for ((i = 0; i < tries; i++)); do
    interrupt 999 "$sig" --png "$work/shots" --scale 16 --frames 0-60
    status=$?
    ((status == 0)) && completed=$((completed + 1))
    after=$(cd "$work/shots" && sha256sum -- *)
    if ((status != 0)) && [[ $after != "$before" ]]; then fail "pictures, SIG$sig, try $i: the folder changed"; fi
    if ((status == 0)); then  # the run completed first: its own pictures, then the earlier ones again
      rm -rf "$work/shots"
      run --png "$work/shots" --frames 0-20
      echo kept >"$work/shots/notes.txt"
    fi
    left=$(ls -A "$work" | grep -v '^shots$')
    [[ -z $left ]] || fail "pictures, SIG$sig, try $i: left $left"
  done
  echo "pictures, SIG$sig: $tries tries, $((tries - completed)) interrupted, the folder as it was after each"
done

for name in a.mp4 a.mkv a.webm; do
  for sig in INT TERM HUP QUIT; do
    for ((i = 0; i < tries / 4 + 1; i++)); do
      interrupt 999 "$sig" --video "$work/$name"
      status=$?
      if ((status != 0)); then
        left=$(ls -A "$work" | grep -v '^shots$')
        [[ -z $left ]] || fail "$name, SIG$sig, try $i: left $left"
        pgrep -f "$work" >/dev/null && fail "$name, SIG$sig, try $i: a helper runs on"
      fi
      rm -f "$work/$name"
    done
  done
  echo "$name: interrupted at random times with each signal, nothing left, no helper running on"
done

if ((failures > 0)); then exit 1; fi
echo "every interrupted run left everything as it was"

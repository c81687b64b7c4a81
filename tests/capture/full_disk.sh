#!/usr/bin/env bash
# full_disk.sh CAPTURE ASSETS: every recording onto a disk a little too small
# for it (a tmpfs, so root only; exit 77, skipped, otherwise) and onto a link
# to /dev/full fails: exit code 2, the project's message, and nothing under
# the output's name or beside it. An earlier folder of pictures survives a
# second run that fills the disk, file for file.
set -u
capture=$1
assets=$2
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
disk=$work/disk
mkdir "$disk"
cleanup() { mountpoint -q "$disk" && umount "$disk"; rm -rf "$work"; }
trap cleanup EXIT

record() { "$capture" --assets "$assets" --seed 1 --frames 0-80 "$@"; }

# The link to /dev/full, which needs no root.
for name in a.mp4 a.mkv a.webm a.gif a.y4m; do
  ln -s /dev/full "$work/$name"
  case $name in
    *.gif) option=--gif ;; *.y4m) option=--y4m ;; *) option=--video ;;
  esac
  err=$(record "$option" "$work/$name" 2>&1 >/dev/null)
  code=$?
  [[ $code -eq 2 ]] || fail "$name -> /dev/full: exit $code"
  grep -q "cannot write $work/$name: the disk is full" <<<"$err" || fail "$name -> /dev/full: said '$err'"
  [[ -L $work/$name ]] || fail "$name -> /dev/full: the link was replaced"
  rm "$work/$name"
done

if [[ $(id -u) -ne 0 ]] || ! mount -t tmpfs -o size=64k tmpfs "$disk" 2>/dev/null; then
  echo "a tmpfs cannot be mounted here (root only): the full disks are skipped"
  ((failures == 0)) || exit 1
  exit 77
fi
umount "$disk"

# Each recording's size, then disks 4 KB and 64 KB smaller.
for name in a.mp4 a.mov a.mkv a.webm a.gif a.y4m trace.txt; do
  case $name in
    *.gif) option=(--gif) ;; *.y4m) option=(--fps 10 --y4m) ;; *.txt) option=(--trace) ;;
    *) option=(--video) ;;
  esac
  [[ $name == *.webm ]] && option=(--speed fast --video)  # the sizes matter, not the quality
  record "${option[@]}" "$work/$name" 2>/dev/null || { fail "$name: no recording to measure"; continue; }
  size=$(stat -c %s "$work/$name")
  rm "$work/$name"
  for short in 4096 65536; do
    ((size - short >= 8192)) || continue
    kb=$(((size - short) / 1024))
    mount -t tmpfs -o size=${kb}k tmpfs "$disk"
    start=$(date +%s%N)
    err=$(record "${option[@]}" "$disk/$name" 2>&1 >/dev/null)
    code=$?
    took=$((($(date +%s%N) - start) / 1000000))
    left=$(ls -A "$disk")
    echo "$name ($size bytes) on a ${kb} KB disk: exit $code after $took ms"
    [[ $code -eq 2 ]] || fail "$name on ${kb} KB: exit $code"
    grep -q "the disk is full" <<<"$err" || fail "$name on ${kb} KB: said '$err'"
    [[ -z $left ]] || fail "$name on ${kb} KB: left $left"
    umount "$disk"
  done
done

# A folder of pictures filled by a second run: the first run's stay.
mount -t tmpfs -o size=400k tmpfs "$disk"
record --png "$disk/shots" --frames 0-20 2>/dev/null || fail "the first run of pictures"
before=$(cd "$disk/shots" && sha256sum -- *)
err=$(record --png "$disk/shots" --scale 3 2>&1 >/dev/null)
code=$?
[[ $code -eq 2 ]] || fail "pictures on a full disk: exit $code"
grep -q "the disk is full" <<<"$err" || fail "pictures on a full disk: said '$err'"
[[ $(cd "$disk/shots" && sha256sum -- *) == "$before" ]] || fail "pictures on a full disk: the earlier folder changed"
[[ $(ls -A "$disk") == shots ]] || fail "pictures on a full disk: left $(ls -A "$disk")"
echo "pictures: the first run's $(wc -l <<<"$before") files kept through a second run on a full disk"

if ((failures > 0)); then exit 1; fi
echo "every recording on a full disk failed and left nothing"

#!/usr/bin/env bash
# Checks the package as a distribution would take it:
#   1. the source tarball (the dist target: git archive of the last commit)
#      is a few MB and holds no build output; unpacked on its own, it builds
#      and passes its tests (the web page's left out: it has a build of its
#      own);
#   2. the Debian package built from that tarball as a packager builds it
#      (tools/build-deb.sh), twice, in different folders one after the other,
#      is the same to the byte;
#   3. lintian --pedantic finds no error or warning in it, and
#      hardening-check --nocfprotection passes both programs, which hold
#      endbr64 (-fcf-protection; Debian 12's start-up files lack the marking
#      that hardening-check's own control-flow check reads).
#
#   tools/check-package.sh BUILD_DIR
#
# BUILD_DIR: a configured build of this tree, whose dist target makes the
# tarball.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: tools/check-package.sh BUILD_DIR}
largest_tarball=$((6 * 1024 * 1024))
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package.sh: $*"; exit 1; }

cmake --build "$build" --target dist >/dev/null
tarball=$(ls "$build"/vornikalo-*.tar.gz)
name=$(basename "$tarball" .tar.gz)
size=$(stat -c %s "$tarball")
echo "source tarball: $(basename "$tarball"), $size bytes, $(tar -tzf "$tarball" | wc -l) entries"
((size <= largest_tarball)) || fail "the tarball is $size bytes, more than $largest_tarball"
if tar -tzf "$tarball" | grep -E '/build[^/]*/|CMakeCache\.txt$|\.o$|\.a$|\.deb$|/\.git/'; then
  fail "the tarball holds build output or git's files (above)"
fi

mkdir -p "$work/alone" "$work/one" "$work/two/another/place"
tar -xzf "$tarball" -C "$work/alone"
alone=$work/alone/$name
cmake -S "$alone" -B "$alone/build" -G Ninja -DVORNIKALO_BENCH=OFF >"$work/alone.log"
cmake --build "$alone/build" -j"$jobs" >>"$work/alone.log" || { tail -n 40 "$work/alone.log"; fail "the tarball does not build"; }
ctest --test-dir "$alone/build" --output-on-failure -j"$jobs" -E '^web\.' >"$work/alone-tests.log" ||
  { tail -n 60 "$work/alone-tests.log"; fail "the tarball's tests fail"; }
echo "the tarball alone: $(grep -E 'tests passed' "$work/alone-tests.log")"

tar -xzf "$tarball" -C "$work/one"
tar -xzf "$tarball" -C "$work/two/another/place"
mv "$work/two/another/place/$name" "$work/two/another/place/source"
first=$("$work/one/$name/tools/build-deb.sh" "$work/one/$name/build-deb" | tail -n 1)
second=$("$work/two/another/place/source/tools/build-deb.sh" "$work/two/packages" | tail -n 1)
sha256sum "$first" "$second"
cmp "$first" "$second" || fail "the two builds' packages differ"

lintian --pedantic --fail-on error,warning "$first" || fail "lintian finds errors or warnings (above)"
echo "lintian --pedantic: no error or warning"
dpkg-deb -x "$first" "$work/unpacked"
programs=("$work"/unpacked/usr/games/vornikalo "$work"/unpacked/usr/games/vornikalo-capture)
hardening-check --nocfprotection "${programs[@]}" || fail "hardening-check fails (above)"
for program in "${programs[@]}"; do
  marks=$(objdump -d "$program" | grep -c endbr64 || true)
  ((marks > 0)) || fail "$program has no endbr64: built without -fcf-protection"
  echo "$(basename "$program"): $marks endbr64"
done

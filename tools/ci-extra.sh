#!/usr/bin/env bash
# The CI stages after the test suite, which must have built the ordinary build:
#   1. a build with the address and undefined-behaviour sanitizers: its test
#      suite, and whole capture runs whose checksums must equal the ordinary build's,
#      also with each of the fillers' span paths forced;
#   2. the asset file's fuzz target (clang, libFuzzer) for a minute, from the
#      committed asset files and the kept inputs;
#   3. one whole capture run under valgrind's memcheck;
#   4. the source tarball and the Debian package as a distribution would take
#      them (tools/check-package.sh);
#   5. a build with -funsigned-char, as some packagers build: the golden
#      frames, also with each of the fillers' span paths forced.
#   6. the Windows build (tools/build-windows.sh), its tests under Wine
#      against this build's records, its zip and installer;
#   7. the big-endian check: the checksums on s390x under qemu-user;
#   8. the WebAssembly SIMD check: the span-path tests and the checksums of
#      a build with -msimd128 under node (tools/check-wasm-simd.sh).
# Each stage prints how long it took. VORNIKALO_CI_BUILD names the ordinary
# build (build), whose name with -sanitize, -fuzz and -unsigned-char added
# names the others.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
assets=tests/data/test-zizido.1
fuzz_seconds=${VORNIKALO_FUZZ_SECONDS:-60}
plain=${VORNIKALO_CI_BUILD:-build}
sanitize=$plain-sanitize
fuzz=$plain-fuzz
unsigned_char=$plain-unsigned-char

stage_start=0
begin() {
  echo
  echo "=== $1"
  stage_start=$SECONDS
}
end() { echo "=== $1: passed in $((SECONDS - stage_start)) s"; }

[[ -x "$plain"/vornikalo-capture ]] || { echo "ci-extra.sh: $plain has no vornikalo-capture; run the test suite first"; exit 1; }

begin "sanitizer build"
cmake -S . -B "$sanitize" -G Ninja -DVORNIKALO_SANITIZE=ON -DVORNIKALO_BENCH=OFF
cmake --build "$sanitize" -j"$jobs"
# The web page is not native code; the sanitizers have nothing to add there.
# The window's runs load the display's libraries through SDL, some of which
# leave blocks behind in libraries already unloaded at exit, out of the
# program's reach: those runs are checked for memory errors but not leaks.
ctest --test-dir "$sanitize" --output-on-failure -j"$jobs" -E '^(web|window)\.'
LSAN_OPTIONS=detect_leaks=0 ctest --test-dir "$sanitize" --output-on-failure -j"$jobs" -R '^window\.'
runs=(
  "--seed 1"
  "--seed 2"
  "--seed 18446744073709551615"
  "--seed 1 --key-at 100"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in "${runs[@]}"; do
  read -r -a args <<<"$run"
  "$plain"/vornikalo-capture --assets "$assets" "${args[@]}" --crc >"$work/plain.crc" 2>/dev/null
  "$sanitize"/vornikalo-capture --assets "$assets" "${args[@]}" --crc >"$work/sanitized.crc" 2>"$work/sanitized.err" ||
    { cat "$work/sanitized.err"; echo "ci-extra.sh: the sanitized run $run failed"; exit 1; }
  cmp "$work/plain.crc" "$work/sanitized.crc" || { echo "ci-extra.sh: the sanitized run $run differs"; exit 1; }
  echo "$run: $(wc -l <"$work/plain.crc") frames, the same with the sanitizers"
done
# Each of the fillers' span paths forced, on both asset files (avx2 and
# avx2-lanes only where this processor runs them).
fillers=(scalar)
"$plain"/vornikalo-capture --fillers avx2 --help >/dev/null 2>&1 && fillers+=(avx2 avx2-lanes)
for path in "${fillers[@]}"; do
  for file in "$assets" assets/zizido.1; do
    "$plain"/vornikalo-capture --assets "$file" --seed 1 --crc >"$work/plain.crc" 2>/dev/null
    "$sanitize"/vornikalo-capture --assets "$file" --seed 1 --fillers "$path" --crc >"$work/sanitized.crc" 2>"$work/sanitized.err" ||
      { cat "$work/sanitized.err"; echo "ci-extra.sh: the sanitized run --fillers $path on $file failed"; exit 1; }
    cmp "$work/plain.crc" "$work/sanitized.crc" || { echo "ci-extra.sh: the sanitized run --fillers $path on $file differs"; exit 1; }
    echo "--seed 1 --fillers $path on $file: the same frames with the sanitizers"
  done
done
end "sanitizer build"

begin "fuzzing the asset file for $fuzz_seconds s"
CXX=clang++ cmake -S . -B "$fuzz" -G Ninja -DVORNIKALO_FUZZ=ON -DVORNIKALO_WINDOW=OFF \
  -DVORNIKALO_TESTS=OFF -DVORNIKALO_BENCH=OFF
cmake --build "$fuzz" -j"$jobs" --target vornikalo_asset_fuzz
corpus=$work/corpus
mkdir -p "$corpus" "$fuzz"/artifacts
cp assets/zizido.1 "$corpus/project-zizido.1"
cp "$assets" "$corpus/"
find tests/fuzz/regressions -type f ! -name '*.md' -exec cp {} "$corpus/" \;
if ! "$fuzz"/vornikalo_asset_fuzz -max_total_time="$fuzz_seconds" -timeout=30 \
  -artifact_prefix="$fuzz"/artifacts/ -print_final_stats=1 "$corpus" >"$fuzz"/fuzz.log 2>&1; then
  tail -n 60 "$fuzz"/fuzz.log
  echo "ci-extra.sh: the fuzz target failed; the input is in $fuzz/artifacts/:"
  ls -l "$fuzz"/artifacts/
  echo "keep it in tests/fuzz/regressions/ with the fix"
  exit 1
fi
grep -E "^Done|stat::number_of_executed_units|stat::new_units_added" "$fuzz"/fuzz.log
end "fuzzing the asset file"

begin "memcheck"
tests/capture/memcheck.sh "$plain"/vornikalo-capture
end "memcheck"

begin "package"
tools/check-package.sh "$plain"
end "package"

begin "unsigned char build"
CXXFLAGS=-funsigned-char cmake -S . -B "$unsigned_char" -G Ninja -DVORNIKALO_WINDOW=OFF -DVORNIKALO_BENCH=OFF
cmake --build "$unsigned_char" -j"$jobs" --target vornikalo-capture vornikalo_golden_tests
ctest --test-dir "$unsigned_char" --output-on-failure -R '^Golden'
for path in "${fillers[@]}"; do
  for run in "--seed 1:seed1.crc" "--seed 1 --key-at 100:seed1-key100.crc"; do
    read -r -a args <<<"${run%%:*}"
    "$unsigned_char"/vornikalo-capture --assets "$assets" "${args[@]}" --fillers "$path" --crc >"$work/unsigned.crc" 2>/dev/null
    cmp "$work/unsigned.crc" "tests/data/${run##*:}" ||
      { echo "ci-extra.sh: with -funsigned-char, ${run%%:*} --fillers $path differs from ${run##*:}"; exit 1; }
    echo "${run%%:*} --fillers $path: the golden frames with -funsigned-char"
  done
done
end "unsigned char build"

begin "Windows build and its tests under Wine"
VORNIKALO_LINUX_BUILD=$plain tools/build-windows.sh "$plain-windows"
ctest --test-dir "$plain-windows" --output-on-failure -j"$jobs"
end "Windows build and its tests under Wine"

begin "big-endian check"
VORNIKALO_NATIVE_BUILD=$plain tools/check-big-endian.sh "$plain-s390x"
end "big-endian check"

begin "WebAssembly SIMD check"
VORNIKALO_NATIVE_BUILD=$plain tools/check-wasm-simd.sh "$plain-wasm-simd"
end "WebAssembly SIMD check"

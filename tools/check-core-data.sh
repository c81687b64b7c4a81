#!/usr/bin/env bash
# Checks that the demo's core library defines no writable data, so that all
# of the demo's state is the Demo value its host owns: no object of any
# binding (local, global, weak, inline or a static member: objdump's l, g,
# w and u) in a writable section (.bss, .data, .tbss, .tdata and theirs,
# or common).
# Read-only data passes, and so does what is written only by the loader
# (.data.rel.ro), and the compiler's references for exception handling
# (DW.ref.*).
#
#   tools/check-core-data.sh LIBRARY.a
#   tools/check-core-data.sh --self-test    the check against small objects made for it
#
# Meant for the plain build: coverage and sanitizer builds add counters of
# their own.
set -euo pipefail

writable_objects() {
  objdump -t -C "$1" |
    awk 'NF >= 4 && substr($0, 18, 7) !~ /[df]/ {
           section = ""
           for (i = 2; i <= NF; ++i) if ($i ~ /^\./ || $i == "*UND*" || $i == "*COM*") { section = $i; break }
           if ((section ~ /^\.(bss|data|tbss|tdata)(\.|$)/ && section !~ /^\.data\.rel\.ro(\.|$)/ ||
                section == "*COM*") && $0 !~ /DW\.ref\./ && $0 !~ /guard variable/) print
         }'
}

if [[ ${1:-} == --self-test ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  failed=0
  # name | source | whether it holds writable data
  while IFS='|' read -r name source writable; do
    printf '%s\n' "$source" >"$work/case.cpp"
    c++ -std=c++20 -O2 -c "$work/case.cpp" -o "$work/case.o"
    found=$(writable_objects "$work/case.o")
    if [[ ( -n $found && $writable == no ) || ( -z $found && $writable == yes ) ]]; then
      echo "check-core-data self-test: $name: expected writable=$writable, found: ${found:-nothing}" >&2
      failed=$((failed + 1))
    fi
  done <<'CASES'
constant table|extern const int table[4] = {1, 2, 3, 4}; int read(int i) { return table[i]; }|no
inline constexpr table|inline constexpr int table[4] = {1, 2, 3, 4}; int read(int i) { return table[i]; }|no
global|int counter; int bump() { return ++counter; }|yes
static in a function|int bump() { static int counter = 5; return ++counter; }|yes
inline variable|inline int counter = 5; int bump() { return ++counter; }|yes
static member|struct S { static int counter; }; int S::counter = 5; int bump() { return ++S::counter; }|yes
inline static member|struct S { static inline int counter = 5; }; int bump() { return ++S::counter; }|yes
thread-local|thread_local int counter = 5; int bump() { return ++counter; }|yes
CASES
  echo "check-core-data self-test: $((8 - failed)) passed, $failed failed"
  exit $((failed > 0))
fi

library=${1:?usage: check-core-data.sh LIBRARY.a | --self-test}
[[ -f "$library" ]] || { echo "check-core-data: no $library" >&2; exit 2; }
found=$(writable_objects "$library")
if [[ -n "$found" ]]; then
  echo "check-core-data: $library defines writable data:" >&2
  printf '%s\n' "$found" >&2
  exit 1
fi
echo "check-core-data: $library defines no writable data"

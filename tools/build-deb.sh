#!/usr/bin/env bash
# Builds the Debian package as a distribution's packager would: the flags
# dpkg-buildflags gives, the prefix /usr, the programs in /usr/games and
# their data in /usr/share/games/vornikalo, then cpack -G DEB.
#
#   tools/build-deb.sh [BUILD_DIR]
#
# BUILD_DIR (default build-deb) is made afresh: a folder that is there must
# be an earlier build folder (it holds CMakeCache.txt) or empty. The package
# lands in it and its path is the last line written. The dates in the
# package come from SOURCE_DATE_EPOCH, the last commit's time when it is not
# set.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-deb}
if [[ -d $build && ! -f $build/CMakeCache.txt && -n $(ls -A "$build") ]]; then
  echo "build-deb.sh: $build is neither empty nor a build folder; name another" >&2
  exit 1
fi
rm -rf "$build"
mkdir -p "$build"
build=$(cd "$build" && pwd)

# dpkg-buildflags maps the folder it runs in away (-ffile-prefix-map): run it
# in the source folder, as a packager's tools do.
flags() { (cd "$source_dir" && dpkg-buildflags --get "$1"); }
export CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)"
export LDFLAGS="$(flags LDFLAGS)"

cmake -S "$source_dir" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DVORNIKALO_INSTALL_BINDIR=games \
  -DVORNIKALO_INSTALL_DATADIR=share/games/vornikalo \
  -DVORNIKALO_TESTS=OFF -DVORNIKALO_BENCH=OFF >"$build/configure.log"
cmake --build "$build" -j"$(nproc)" >"$build/build.log" || { tail -n 40 "$build/build.log"; exit 1; }
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log"; exit 1; }
ls "$build"/vornikalo_*.deb

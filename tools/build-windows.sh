#!/usr/bin/env bash
# Cross-builds the demo for 64-bit Windows in BUILD_DIR (default
# build-windows) and packages it: BUILD_DIR/vornikalo-VERSION-win64.zip and
# the installer BUILD_DIR/vornikalo-VERSION-win64.exe.
#
# Installs Debian's MinGW-w64 compilers, Wine (the tests run under it) and
# NSIS; builds SDL2, libpng and giflib from Debian's source packages into
# BUILD_DIR/prefix, which is kept between runs (delete it to build them
# anew); zlib is Debian's libz-mingw-w64-dev.
# usage: tools/build-windows.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
prefix=$build/prefix
sources=$build/library-sources
jobs=$(nproc)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32

"$root"/tools/install-deps.sh --windows

# The source packages come through apt, checked against the archive's
# signed index.
"$root/tools/deb-src.sh" libsdl2 build-windows

# Unpacks Debian's source package NAME (its patches applied) into
# $sources/NAME and prints that folder.
unpack() {
  local name=$1
  rm -rf "$sources/$name" "$sources/$name.download"
  mkdir -p "$sources/$name.download"
  # apt checks the files against the archive's signed index, dpkg-source
  # against the .dsc.
  if ! (cd "$sources/$name.download" && apt-get source -q --download-only "$name" &&
    dpkg-source -x ./*.dsc "$sources/$name") >"$sources/$name.unpack.log" 2>&1; then
    echo "build-windows: cannot get Debian's source package $name; see $sources/$name.unpack.log" >&2
    exit 1
  fi
  rm -rf "$sources/$name.download"
  echo "$sources/$name"
}

# Runs a library's build step with its output in LOG, shown when it fails.
logged() {
  local log=$1
  shift
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log"; echo "build-windows: failed: $*; the whole log is $log" >&2; exit 1; }
}

cross_cmake=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix")

if [[ ! -f $prefix/lib/libSDL2.a ]]; then
  echo "build-windows: SDL2 from Debian's libsdl2"
  src=$(unpack libsdl2)
  logged "$sources/libsdl2.log" cmake -S "$src" -B "$sources/libsdl2-build" "${cross_cmake[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL_TESTS=OFF
  logged "$sources/libsdl2.log" cmake --build "$sources/libsdl2-build" -j"$jobs"
  logged "$sources/libsdl2.log" cmake --install "$sources/libsdl2-build"
fi

if [[ ! -f $prefix/lib/libpng.a && ! -f $prefix/lib/libpng16.a ]]; then
  echo "build-windows: libpng from Debian's libpng1.6"
  src=$(unpack libpng1.6)
  logged "$sources/libpng.log" cmake -S "$src" -B "$sources/libpng-build" "${cross_cmake[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
  logged "$sources/libpng.log" cmake --build "$sources/libpng-build" -j"$jobs"
  logged "$sources/libpng.log" cmake --install "$sources/libpng-build"
fi

if [[ ! -f $prefix/lib/libgif.a ]]; then
  # giflib's own build is a Makefile for Unix; its library is these files.
  echo "build-windows: giflib from Debian's giflib"
  src=$(unpack giflib)
  objects=()
  for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    $triple-gcc-posix -O2 -Wall -c "$src/$file.c" -o "$src/$file.o"
    objects+=("$src/$file.o")
  done
  mkdir -p "$prefix/lib" "$prefix/include"
  rm -f "$prefix/lib/libgif.a"
  $triple-ar rcs "$prefix/lib/libgif.a" "${objects[@]}"
  cp "$src/gif_lib.h" "$prefix/include/"
fi

if [[ ! -f $prefix/lib/libgtest.a ]]; then
  # GoogleTest for the tests, from Debian's googletest sources.
  echo "build-windows: GoogleTest from /usr/src/googletest"
  logged "$sources/googletest.log" cmake -S /usr/src/googletest -B "$sources/googletest-build" "${cross_cmake[@]}" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=OFF
  logged "$sources/googletest.log" cmake --build "$sources/googletest-build" -j"$jobs"
  logged "$sources/googletest.log" cmake --install "$sources/googletest-build"
fi

# The project. Its whole-run tests compare with a Linux build of the same
# tree where one is given (VORNIKALO_LINUX_BUILD, default build/).
linux_build=$(realpath -m "${VORNIKALO_LINUX_BUILD:-$root/build}")
[[ -x $linux_build/vornikalo-capture ]] || linux_build=
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all
[[ -d $WINEPREFIX ]] || { echo "build-windows: making the Wine prefix"; wineboot --init >/dev/null 2>&1 || true; }
# Optimised as the Linux build is (-O2 -g; the packages are stripped).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix" -DVORNIKALO_BENCH=OFF -DVORNIKALO_WINEPREFIX="$WINEPREFIX" \
  -DVORNIKALO_LINUX_BUILD="$linux_build"
cmake --build "$build" -j"$jobs"
(cd "$build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "build-windows: $build/vornikalo-$version-win64.zip and the installer $build/vornikalo-$version-win64.exe"
echo "build-windows: tests: ctest --test-dir $build"

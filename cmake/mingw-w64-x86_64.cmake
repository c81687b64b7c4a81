# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers, in their
# posix thread model (the win32 model has no std::thread).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=PREFIX
#
# PREFIX holds SDL2, libpng and giflib built for Windows (tools/build-windows.sh
# makes it); zlib comes from Debian's libz-mingw-w64-dev. The programs are
# linked statically, so each .exe runs on its own. Test programs run through
# Wine where it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Libraries and headers only from the MinGW tree and the given prefixes;
# programs run at build time from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib's static library, not the import library of zlib1.dll (which a
# Windows machine does not have; Wine has one of its own, so the tests would
# not tell). The other libraries in the prefix are static only.
set(ZLIB_USE_STATIC_LIBS ON)

# The C and C++ runtimes and the thread library inside each .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs them in a prefix of the build's own (VORNIKALO_WINEPREFIX,
# default BUILD/wine-prefix), quietly.
find_program(VORNIKALO_WINE NAMES wine wine64)
if(VORNIKALO_WINE)
  if(NOT VORNIKALO_WINEPREFIX)
    set(VORNIKALO_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${VORNIKALO_WINEPREFIX} WINEDEBUG=-all ${VORNIKALO_WINE})
endif()

// Host services shared by the back ends on an ordinary operating system: the
// asset file search and the program's stop.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

// Where read_asset_file looks without a path, for the programs' help.
#ifdef _WIN32
#define VORNIKALO_ASSET_SEARCH_TEXT "zizido.1 in the working directory or beside the program"
#else
#define VORNIKALO_ASSET_SEARCH_TEXT                                                              \
    "zizido.1 in the working directory, beside the program, in ../share/vornikalo from the "    \
    "program's folder, or in the installed data directory"
#endif

namespace vornikalo::platform {

// Reads the asset file into destination: from explicit_path alone when it is
// not empty, else from the first of the working directory, the program's own
// directory, the data directory beside it once installed (../share/vornikalo
// from the program's directory) and the data directory the program was
// built for, where it opens. When it opens
// nowhere, the stop (exit code 2) names every place looked and why.
AssetFileRead read_asset_file(const std::string& explicit_path, std::span<std::uint8_t> destination);

// The time of day in microseconds since 1970, the seed a run takes by default.
std::uint64_t wall_clock_seed();

// Writes the stop's message as a line on standard error and exits with its code.
[[noreturn]] void stop_program(const Stop& stop);

}  // namespace vornikalo::platform

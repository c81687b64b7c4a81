// Host services shared by the back ends on an ordinary operating system: the
// asset file search and the program's stop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vornikalo::platform {

// Reads the asset file into destination: from explicit_path alone when it is
// not empty, else from the path in the variable VORNIKALO_ASSETS alone when
// that is set, else from the first of the data directory the program was
// installed with, the data directory as seen from the program's own
// directory (for an installed tree that was moved) and that directory itself
// (the build tree), where it opens; never from the working directory unless
// named. When it opens nowhere, the stop (exit code 2) names every place
// looked and why.
AssetFileRead read_asset_file(const std::string& explicit_path, std::span<std::uint8_t> destination);

// The data directory the programs were installed with, and the same
// directory as seen from the programs' own, for the manual page.
std::string_view installed_data_directory();
std::string_view data_directory_from_program();

// The installed asset file's path, for the options' examples.
std::string installed_asset_file();

// What --assets' help says is read without it.
#ifdef _WIN32
#define VORNIKALO_ASSET_DEFAULT_TEXT "the one VORNIKALO_ASSETS names, else the one beside the program"
#else
#define VORNIKALO_ASSET_DEFAULT_TEXT \
    "the one VORNIKALO_ASSETS names, else the installed one, as the manual page's FILES tells"
#endif

// The time of day in microseconds since 1970, the seed a run takes by default.
std::uint64_t wall_clock_seed();

// Writes the stop's message as a line on standard error and exits with its code.
[[noreturn]] void stop_program(const Stop& stop);

}  // namespace vornikalo::platform

// Opens the asset file as the programs find it (the one named by the first
// argument, as --assets names it, if given) and prints the path it opened. Built with a data directory of the tests' own, so that the test of
// the search order can put a file in every place that is searched.
#include <array>
#include <cstdint>
#include <cstdio>

#include "host/host_files.h"
#include "video/assets.h"

int main(int argc, char** argv) {
    namespace platform = vornikalo::platform;
    std::array<std::uint8_t, vornikalo::ASSET_FILE_BYTES> bytes{};
    const platform::AssetFileRead read = platform::read_asset_file(argc > 1 ? argv[1] : "", bytes);
    if (read.stop) platform::stop_program(*read.stop);
    std::printf("%s\n", read.path.c_str());
    return 0;
}

// Opens the asset file as the programs find it and prints the path it
// opened. Built with a data directory of the tests' own, so that the test of
// the search order can put a file in every place that is searched.
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "video/assets.h"

int main() {
    namespace platform = vornikalo::platform;
    const platform::FileHandle file = platform::open_data_file(vornikalo::ASSET_FILE_NAME);
    std::printf("%s\n", std::string(platform::file_path(file)).c_str());
    platform::close_file(file);
    return 0;
}

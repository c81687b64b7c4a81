// libFuzzer target: arbitrary bytes as the asset file.
#include <cstddef>
#include <cstdint>

#include "fuzz/asset_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vornikalo::fuzz::run_asset_input(data, size);
    return 0;
}

// The asset inputs kept in tests/fuzz/regressions (every input that once
// made the fuzz target fail, and a few hand-made edge cases) and the asset
// files the fuzzer starts from, each run through the fuzz target's entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/asset_input.h"

namespace vornikalo {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> kept_inputs() {
    std::vector<fs::path> paths{VORNIKALO_ASSET_FILE, fs::path(VORNIKALO_TEST_DATA) / "test-zizido.1"};
    for (const auto& entry : fs::directory_iterator(VORNIKALO_FUZZ_INPUTS))
        if (entry.is_regular_file() && entry.path().extension() != ".md") paths.push_back(entry.path());
    std::sort(paths.begin() + 2, paths.end());
    return paths;
}

TEST(AssetFuzzRegressionTest, EveryKeptInputRunsThroughTheFuzzEntry) {
    const std::vector<fs::path> inputs = kept_inputs();
    ASSERT_GT(inputs.size(), 2u) << "no inputs in " << VORNIKALO_FUZZ_INPUTS;
    for (const fs::path& path : inputs) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read " << path;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        fuzz::run_asset_input(bytes.data(), bytes.size());
    }
}

}  // namespace
}  // namespace vornikalo

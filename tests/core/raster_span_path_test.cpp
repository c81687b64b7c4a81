// The masked fillers' span paths, each forced in turn: whole runs on each
// give the golden frames, and the vector path gives the scalar path's frames
// on both asset files over many seeds, with and without a key. The capture
// tool's --fillers option chooses the path the same way.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/options.h"
#include "driver/demo.h"
#include "headless/headless.h"
#include "raster/fillers.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

const std::string TEST_DATA = VORNIKALO_TEST_DATA;
const std::string SHIPPED_ASSETS = VORNIKALO_ASSET_FILE;

const char* name_of(SpanPath path) { return path == SpanPath::Avx2 ? "avx2" : "scalar"; }

// A whole run under virtual time on path, as the capture tool's --crc writes
// it: "frame <counter> <crc32> <delay>" a frame.
std::vector<std::string> run_lines(SpanPath path, const std::string& assets, std::uint64_t seed,
                                   std::optional<std::uint16_t> key_at) {
    return testing::run_frame_lines({seed, key_at, assets, nullptr, path});
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class SpanPathTest : public ::testing::TestWithParam<SpanPath> {
protected:
    void SetUp() override {
        if (!span_path_supported(GetParam()))
            GTEST_SKIP() << "this processor does not run the " << name_of(GetParam()) << " path";
    }
};

TEST_P(SpanPathTest, WholeRunsGiveTheGoldenFrames) {
    struct Case {
        const char* golden;
        std::string assets;
        std::optional<std::uint16_t> key_at;
    };
    const Case cases[] = {
        {"seed1.crc", TEST_DATA + "/test-zizido.1", std::nullopt},
        {"seed1-key100.crc", TEST_DATA + "/test-zizido.1", 100},
        {"zizido-seed1.crc", SHIPPED_ASSETS, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::vector<std::string> golden = read_lines(TEST_DATA + "/" + c.golden);
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(run_lines(GetParam(), c.assets, 1, c.key_at), golden);
    }
}

// Every frame of runs with other seeds, with a key at seed % 500 and without,
// on both asset files, equals the scalar path's on every other path.
TEST(SpanPathRuns, RunsOfOtherSeedsGiveTheScalarFrames) {
    if (!span_path_supported(SpanPath::Avx2)) GTEST_SKIP() << "this processor runs the scalar path only";
    for (const std::string& assets : {TEST_DATA + "/test-zizido.1", SHIPPED_ASSETS})
        for (const std::uint64_t seed : {2ull, 42ull, 18446744073709551615ull})
            for (const bool key : {false, true}) {
                SCOPED_TRACE(assets + " seed " + std::to_string(seed) + (key ? " with a key" : ""));
                std::optional<std::uint16_t> key_at;
                if (key) key_at = static_cast<std::uint16_t>(seed % 500);
                const std::vector<std::string> scalar = run_lines(SpanPath::Scalar, assets, seed, key_at);
                ASSERT_FALSE(scalar.empty());
                EXPECT_EQ(run_lines(SpanPath::Avx2, assets, seed, key_at), scalar);
            }
}

INSTANTIATE_TEST_SUITE_P(Paths, SpanPathTest, ::testing::Values(SpanPath::Scalar, SpanPath::Avx2),
                         [](const ::testing::TestParamInfo<SpanPath>& info) {
                             return std::string(name_of(info.param));
                         });

TEST(SpanPathSupport, ScalarAlwaysAndTheFastestSupported) {
    EXPECT_TRUE(span_path_supported(SpanPath::Scalar));
    EXPECT_TRUE(span_path_supported(fastest_span_path()));
    if (span_path_supported(SpanPath::Avx2)) {
        EXPECT_EQ(fastest_span_path(), SpanPath::Avx2);
    }
}

// --fillers: each name, auto (the default), and what is refused.
TEST(FillersOption, NamesAPathOrLeavesItToTheProcessor) {
    struct Case {
        std::vector<std::string> args;
        bool parses;
        std::optional<SpanPath> fillers;
    };
    const bool avx2 = span_path_supported(SpanPath::Avx2);
    const Case cases[] = {
        {{}, true, std::nullopt},
        {{"--fillers", "auto"}, true, std::nullopt},
        {{"--fillers", "scalar"}, true, SpanPath::Scalar},
        {{"--fillers", "avx2"}, avx2, SpanPath::Avx2},
        {{"--fillers", "scalar", "--fillers", "auto"}, true, std::nullopt},
        {{"--fillers", "AVX2"}, false, std::nullopt},
        {{"--fillers", ""}, false, std::nullopt},
        {{"--fillers"}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("vornikalo-capture")};
        std::string joined;
        for (const std::string& a : c.args) {
            argv.push_back(const_cast<char*>(a.c_str()));
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        std::string error;
        const auto options = capture::parse_options(static_cast<int>(argv.size()), argv.data(), error);
        ASSERT_EQ(options.has_value(), c.parses) << error;
        if (options) {
            EXPECT_EQ(options->fillers, c.fillers);
        } else {
            EXPECT_NE(error.find("--fillers"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace vornikalo

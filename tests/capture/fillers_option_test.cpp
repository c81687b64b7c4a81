// The capture tool's --fillers option: it names a span path or leaves the
// choice to the processor, and refuses a path this build or processor does
// not run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/options.h"
#include "raster/fillers.h"

namespace vornikalo {
namespace {

// --fillers: each name, auto (the default), and what is refused.
TEST(FillersOption, NamesAPathOrLeavesItToTheProcessor) {
    struct Case {
        std::vector<std::string> args;
        bool parses;
        std::optional<SpanPath> fillers;
        const char* refusal = "";  // what the error says, where refused
    };
    const bool avx2 = span_path_supported(SpanPath::Avx2);
    const bool simd128 = span_path_supported(SpanPath::Simd128);
    const Case cases[] = {
        {{}, true, std::nullopt},
        {{"--fillers", "auto"}, true, std::nullopt},
        {{"--fillers", "scalar"}, true, SpanPath::Scalar},
        {{"--fillers", "avx2"}, avx2, SpanPath::Avx2, "no AVX2"},
        {{"--fillers", "avx2-lanes"}, avx2, SpanPath::Avx2Lanes, "no AVX2"},
        {{"--fillers", "simd128"}, simd128, SpanPath::Simd128, "not WebAssembly with SIMD"},
        {{"--fillers", "SIMD128"}, false, std::nullopt, "not 'SIMD128'"},
        {{"--fillers", "lanes"}, false, std::nullopt},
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
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace vornikalo

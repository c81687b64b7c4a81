// The masked fillers' span paths, each forced in turn: whole runs on each
// give the golden frames, and the vector path gives the scalar path's frames
// on both asset files over many seeds, with and without a key. It needs only
// the core and the headless host, so that a WebAssembly build runs it too
// (tools/check-wasm-simd.sh); the capture tool's --fillers option is tested
// in capture/fillers_option_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "effects/messages.h"
#include "effects/snow.h"
#include "headless/headless.h"
#include "raster/fillers.h"
#include "support/test_support.h"
#include "video/assets.h"

namespace vornikalo {

// A path as the test output names it ("simd128", not "1-byte object <03>").
void PrintTo(SpanPath path, std::ostream* out) { *out << span_path_name(path); }

namespace {

const std::string TEST_DATA = VORNIKALO_TEST_DATA;
const std::string SHIPPED_ASSETS = VORNIKALO_ASSET_FILE;

// The paths other than the scalar one; each test takes those this build and
// processor run.
constexpr SpanPath VECTOR_PATHS[] = {SpanPath::Avx2, SpanPath::Avx2Lanes, SpanPath::Simd128};

std::vector<SpanPath> supported_vector_paths() {
    std::vector<SpanPath> paths;
    for (const SpanPath path : VECTOR_PATHS)
        if (span_path_supported(path)) paths.push_back(path);
    return paths;
}

// A whole run under virtual time on path, as the capture tool's --crc writes
// it: "frame <counter> <crc32> <delay>" a frame.
std::vector<std::string> run_lines(SpanPath path, const std::string& assets, std::uint64_t seed,
                                   std::optional<std::uint16_t> key_at) {
    return testing::run_frame_lines(testing::run_settings(seed, key_at, assets, path));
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
            GTEST_SKIP() << "this processor does not run the " << span_path_name(GetParam()) << " path";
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
    const std::vector<SpanPath> vector_paths = supported_vector_paths();
    if (vector_paths.empty()) GTEST_SKIP() << "this processor runs the scalar path only";
    for (const std::string& assets : {TEST_DATA + "/test-zizido.1", SHIPPED_ASSETS})
        for (const std::uint64_t seed : {2ull, 42ull, 18446744073709551615ull})
            for (const bool key : {false, true}) {
                SCOPED_TRACE(assets + " seed " + std::to_string(seed) + (key ? " with a key" : ""));
                std::optional<std::uint16_t> key_at;
                if (key) key_at = static_cast<std::uint16_t>(seed % 500);
                const std::vector<std::string> scalar = run_lines(SpanPath::Scalar, assets, seed, key_at);
                ASSERT_FALSE(scalar.empty());
                for (const SpanPath path : vector_paths)
                    EXPECT_EQ(run_lines(path, assets, seed, key_at), scalar) << span_path_name(path);
            }
}

INSTANTIATE_TEST_SUITE_P(Paths, SpanPathTest,
                         ::testing::Values(SpanPath::Scalar, SpanPath::Avx2, SpanPath::Avx2Lanes, SpanPath::Simd128),
                         [](const ::testing::TestParamInfo<SpanPath>& info) {
                             std::string name = span_path_name(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Random triangles of every filler, drawn on the scalar path and on each
// vector path into frames that start alike: after every triangle the row
// buffers, and after every batch the frames, are the same. The frame is a
// block of exactly the picture's bytes, so that under the address sanitizer
// a store or read past the last row's right edge is caught.
class RandomTriangles {
public:
    explicit RandomTriangles(std::uint64_t seed) : random_(seed) {}

    // Masks of a kind: random texels (drawn with a chance of a half), all
    // drawn, none, or drawn in stripes of columns.
    void fill_masks(Images& images) {
        const int kind = pick(0, 3);
        const auto texel = [&](std::size_t i, std::uint8_t drawn) -> std::uint8_t {
            switch (kind) {
            case 0: return pick(0, 1) ? drawn : static_cast<std::uint8_t>(pick(0, 255));
            case 1: return drawn;
            case 2: return static_cast<std::uint8_t>(drawn + 1);
            default: return (i / 3) % 2 ? drawn : 0;
            }
        };
        for (std::size_t i = 0; i < BRANCH_MASK_BYTES; ++i) images.BranchMask[i] = texel(i, BRANCH_MASK_VALUE);
        for (std::size_t i = 0; i < PLANE_TEXTURE_BYTES; ++i) images.PlaneTexture[i] = texel(i, PLANE_MASK_VALUE);
    }

    struct Triangle {
        ScreenPoint p[3];
        std::uint8_t c[3];
        TexCoord t[3];
    };

    // Mostly the shapes the demo draws (small, thin and tall as the trunk's,
    // the screen's edges and the last row), some large or far off; texture
    // points within the branch mask, around its edges, or anywhere.
    Triangle next() {
        Triangle tri{};
        const int shape = pick(0, 5);
        const ScreenPoint centre{pick(-20, 340), pick(-20, 220)};
        for (ScreenPoint& q : tri.p) {
            switch (shape) {
            case 0: q = {centre.x + pick(-6, 6), centre.y + pick(-6, 6)}; break;
            case 1: q = {centre.x + pick(-3, 3), centre.y + pick(-60, 60)}; break;
            case 2: q = {pick(300, 330), pick(180, 210)}; break;  // the right edge and last row
            case 3: q = {centre.x + pick(-120, 120), centre.y + pick(-120, 120)}; break;
            case 4: q = {pick(-3000, 3000), pick(-3000, 3000)}; break;
            default: q = {pick(-1, 321), pick(-1, 201)}; break;
            }
        }
        const int texture = pick(0, 3);
        for (int k = 0; k < 3; ++k) {
            tri.c[k] = static_cast<std::uint8_t>(pick(0, 255));
            switch (texture) {
            case 0: tri.t[k] = {pick(0, 63), pick(0, 39)}; break;
            case 1: tri.t[k] = {pick(0, 70), pick(0, 45)}; break;
            case 2: tri.t[k] = {pick(0, 32), pick(0, 29)}; break;
            default: tri.t[k] = {pick(-100, 400), pick(-100, 400)}; break;
            }
        }
        return tri;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::mt19937_64 random_;
};

// One triangle of filler f on path into frame and rows.
void draw_random(int f, const RandomTriangles::Triangle& tri, SpanPath path, RowExtentBuffers& rows,
                 std::uint8_t* frame, const Images& images, const BranchMaskBits& bits) {
    const Tables& tables = testing::test_tables();
    const auto& [p, c, t] = tri;
    switch (f) {
    case 0: fill_shaded(rows, frame, tables, p[0], p[1], p[2], c[0], c[1], c[2], path); break;
    case 1:
        fill_masked_shaded(rows, frame, tables, images, p[0], p[1], p[2], c[0], c[1], c[2], t[0],
                           t[1], t[2], path, &bits);
        break;
    default: fill_masked_flat(rows, frame, tables, images, p[0], p[1], p[2], t[0], t[1], t[2], path); break;
    }
}

bool same_rows(const RowExtentBuffers& a, const RowExtentBuffers& b) {
    return a.top_row == b.top_row && a.bottom_row == b.bottom_row &&
           std::equal(std::begin(a.left_x), std::end(a.left_x), std::begin(b.left_x)) &&
           std::equal(std::begin(a.right_x), std::end(a.right_x), std::begin(b.right_x));
}

TEST(SpanPathRandom, EveryPathDrawsTheScalarPathsPixelsAndRows) {
    constexpr int BATCHES = 400, TRIANGLES = 200;
    for (const SpanPath path : supported_vector_paths()) {
        SCOPED_TRACE(span_path_name(path));
        RandomTriangles random(31 + static_cast<int>(path));
        const auto images = std::make_unique<Images>();
        std::vector<std::uint8_t> scalar_frame(PICTURE_BYTES), vector_frame(PICTURE_BYTES);
        RowExtentBuffers scalar_rows, vector_rows;
        for (int batch = 0; batch < BATCHES; ++batch) {
            random.fill_masks(*images);
            const BranchMaskBits bits = branch_mask_bits(*images);
            for (std::size_t i = 0; i < PICTURE_BYTES; ++i) {
                scalar_frame[i] = static_cast<std::uint8_t>(i * 7 + batch);
                vector_frame[i] = scalar_frame[i];
            }
            for (int n = 0; n < TRIANGLES; ++n) {
                const RandomTriangles::Triangle tri = random.next();
                const int f = n % 3;
                draw_random(f, tri, SpanPath::Scalar, scalar_rows, scalar_frame.data(), *images, bits);
                draw_random(f, tri, path, vector_rows, vector_frame.data(), *images, bits);
                ASSERT_TRUE(same_rows(scalar_rows, vector_rows))
                    << "batch " << batch << " triangle " << n << " filler " << f;
            }
            ASSERT_EQ(scalar_frame, vector_frame) << "batch " << batch;
        }
    }
}

// Short spans at the picture's right edge and in its last row, where the
// vector paths' 8-byte read-blend-writes end at column 319, and longer ones
// whose last eight pixels end there: the pixels are the scalar path's and
// the frame, exactly the picture's bytes, is not passed (the address
// sanitizer's runs tell).
TEST(SpanPathRandom, ShortSpansAtTheRightEdgeOfTheLastRow) {
    const std::vector<SpanPath> vector_paths = supported_vector_paths();
    if (vector_paths.empty()) GTEST_SKIP() << "this processor runs the scalar path only";
    const auto images = std::make_unique<Images>();
    std::fill(std::begin(images->BranchMask), std::end(images->BranchMask), BRANCH_MASK_VALUE);
    const BranchMaskBits bits = branch_mask_bits(*images);
    const RandomTriangles::Triangle cases[] = {
        {{{319, 199}, {319, 192}, {313, 199}}, {10, 200, 90}, {{0, 0}, {0, 39}, {63, 0}}},
        {{{317, 196}, {319, 199}, {319, 196}}, {1, 2, 3}, {{5, 5}, {6, 6}, {7, 5}}},
        {{{319, 150}, {330, 199}, {312, 220}}, {250, 4, 128}, {{63, 39}, {0, 0}, {63, 0}}},
        {{{1, 199}, {5, 199}, {1, 195}}, {7, 8, 9}, {{0, 0}, {0, 39}, {63, 0}}},
        // Spans of 8 to 23 pixels ending at column 319, in the last rows.
        {{{296, 199}, {319, 199}, {319, 184}}, {3, 90, 200}, {{0, 39}, {63, 39}, {63, 0}}},
        {{{311, 190}, {319, 199}, {319, 190}}, {60, 61, 62}, {{0, 0}, {63, 20}, {63, 0}}},
    };
    for (const SpanPath path : vector_paths)
        for (int f = 0; f < 2; ++f)
            for (const auto& tri : cases) {
                std::vector<std::uint8_t> scalar_frame(PICTURE_BYTES, 77), vector_frame(PICTURE_BYTES, 77);
                RowExtentBuffers scalar_rows, vector_rows;
                draw_random(f, tri, SpanPath::Scalar, scalar_rows, scalar_frame.data(), *images, bits);
                draw_random(f, tri, path, vector_rows, vector_frame.data(), *images, bits);
                EXPECT_EQ(scalar_frame, vector_frame)
                    << span_path_name(path) << " filler " << f << " at " << tri.p[0].x << "," << tri.p[0].y;
                EXPECT_NE(std::count(scalar_frame.begin(), scalar_frame.end(), 77), static_cast<long>(PICTURE_BYTES));
                EXPECT_TRUE(same_rows(scalar_rows, vector_rows));
            }
}

// Every glyph drawn at columns and rows all over and beyond the screen, into
// a frame of exactly the picture's bytes, from a font of random ink: each
// path that draws glyph rows 16 pixels at a time (Avx2Lanes, Simd128) draws
// the scalar path's pixels.
TEST(SpanPathRandom, GlyphsDrawTheScalarPathsPixels) {
    std::vector<SpanPath> paths;
    for (const SpanPath path : {SpanPath::Avx2Lanes, SpanPath::Simd128})
        if (span_path_supported(path)) paths.push_back(path);
    if (paths.empty()) GTEST_SKIP() << "this processor draws no glyph row in vectors";
    const auto images = std::make_unique<Images>();
    std::mt19937 random(7);
    for (std::uint8_t& t : images->FontMask) t = random() % 3 == 0 ? FONT_INK : 0;
    std::vector<std::uint8_t> scalar_frame(PICTURE_BYTES), vector_frame(PICTURE_BYTES);
    const std::string text = "AZaz09\x84\x94\x8e\x99 MWmw";
    for (const SpanPath path : paths) {
        SCOPED_TRACE(span_path_name(path));
        Messages scalar_messages, vector_messages;
        build_glyph_table(scalar_messages, 1, 1);
        build_glyph_table(vector_messages, 1, 1);
        for (int y = -30; y <= 205; y += 7)
            for (int x = -300; x <= 325; x += 5) {
                for (std::size_t i = 0; i < PICTURE_BYTES; ++i)
                    scalar_frame[i] = vector_frame[i] = static_cast<std::uint8_t>(i + 2);
                draw_text(scalar_messages, {scalar_frame.data(), testing::test_tables(), *images}, text,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
                draw_text(vector_messages, {vector_frame.data(), testing::test_tables(), *images, path}, text,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
                ASSERT_EQ(scalar_frame, vector_frame) << "at " << x << ", " << y;
            }
    }
}

// Snowfalls of flakes anywhere, seen by cameras anywhere with random
// matrices (some beyond the range the lanes take, which fall back to one
// flake at a time) and eyes at random distances: on the vector path every
// flake, the random generator and the frame end as on the scalar path.
TEST(SpanPathRandom, SnowfallsEndAsOnTheScalarPath) {
    if (!span_path_supported(SpanPath::Avx2Lanes)) GTEST_SKIP() << "this processor has no AVX2";
    std::mt19937 random(11);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto scalar = std::make_unique<Snowfall>(), vector = std::make_unique<Snowfall>();
    build_flake_image(scalar->FlakeImage);
    build_flake_image(vector->FlakeImage);
    std::vector<std::uint8_t> scalar_frame(PICTURE_BYTES), vector_frame(PICTURE_BYTES);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CameraState camera;
        const int reach = round % 4 == 0 ? 32767 : round % 4 == 1 ? 16384 : 300;
        for (auto& row : camera.view_matrix.m)
            for (std::int32_t& entry : row) entry = pick(-reach, reach);
        camera.position_x = static_cast<std::int16_t>(pick(-1000, 1000));
        camera.position_y = static_cast<std::int16_t>(pick(-300, 800));
        camera.position_z = static_cast<std::int16_t>(pick(-1000, 1000));
        Projection projection{SCREEN_CENTRE, static_cast<std::int16_t>(round % 3 == 0 ? pick(-50, 400) : EYE_DISTANCE)};
        scalar->snow_count = static_cast<std::uint16_t>(round % 5 == 0 ? pick(0, SNOW_COUNT) : SNOW_COUNT);
        for (int i = 1; i <= SNOW_COUNT; ++i) {
            SnowFlake& f = scalar->SnowFlakes[i];
            const int spread = round % 2 ? 32767 : 1000;
            f = {static_cast<std::int16_t>(pick(-spread, spread)), static_cast<std::int16_t>(pick(-spread, spread)),
                 static_cast<std::int16_t>(pick(-spread, spread)), 0, 0, 0, static_cast<std::uint8_t>(pick(10, 19))};
        }
        std::copy(std::begin(scalar->SnowFlakes), std::end(scalar->SnowFlakes), std::begin(vector->SnowFlakes));
        vector->snow_count = scalar->snow_count;
        std::fill(scalar_frame.begin(), scalar_frame.end(), 0);
        std::fill(vector_frame.begin(), vector_frame.end(), 0);
        Pcg32 scalar_random, vector_random;
        seed_random(scalar_random, static_cast<std::uint64_t>(round));
        seed_random(vector_random, static_cast<std::uint64_t>(round));
        snow_update(*scalar, scalar_random, camera, projection, testing::test_tables(), scalar_frame.data());
        snow_update(*vector, vector_random, camera, projection, testing::test_tables(), vector_frame.data(),
                    SpanPath::Avx2Lanes);
        ASSERT_EQ(scalar_frame, vector_frame);
        ASSERT_EQ(scalar_random.state, vector_random.state);
        for (int i = 1; i <= SNOW_COUNT; ++i) {
            const SnowFlake &a = scalar->SnowFlakes[i], &b = vector->SnowFlakes[i];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.view_x == b.view_x && a.view_y == b.view_y &&
                        a.view_z == b.view_z && a.size == b.size)
                << "flake " << i;
        }
    }
}

// The mask's bits: bit u of word v where texel (u, v) holds the drawn value,
// the words past the mask's rows 0.
TEST(SpanPathRandom, MaskBitsHoldTheDrawnTexels) {
    const auto images = std::make_unique<Images>();
    std::mt19937 random(5);
    for (std::uint8_t& t : images->BranchMask) t = random() % 2 ? BRANCH_MASK_VALUE : static_cast<std::uint8_t>(random());
    const BranchMaskBits bits = branch_mask_bits(*images);
    for (int v = 0; v < BranchMaskBits::MASK_ROWS + BranchMaskBits::WINDOW_ROWS; ++v)
        for (int u = 0; u < 64; ++u) {
            const bool drawn = v < BranchMaskBits::MASK_ROWS && images->BranchMask[v * 64 + u] == BRANCH_MASK_VALUE;
            ASSERT_EQ((bits.rows[v] >> u) & 1, drawn ? 1u : 0u) << u << "," << v;
        }
}

TEST(SpanPathSupport, ScalarAlwaysAndTheFastestSupported) {
    EXPECT_TRUE(span_path_supported(SpanPath::Scalar));
    EXPECT_TRUE(span_path_supported(fastest_span_path()));
    EXPECT_EQ(span_path_supported(SpanPath::Avx2Lanes), span_path_supported(SpanPath::Avx2));
    if (span_path_supported(SpanPath::Avx2Lanes)) {
        EXPECT_EQ(fastest_span_path(), SpanPath::Avx2Lanes);
    }
#if defined(__wasm_simd128__)
    EXPECT_TRUE(span_path_supported(SpanPath::Simd128));
    EXPECT_EQ(fastest_span_path(), SpanPath::Simd128);
#else
    EXPECT_FALSE(span_path_supported(SpanPath::Simd128));
#endif
    EXPECT_STREQ(span_path_name(SpanPath::Simd128), "simd128");
}

}  // namespace
}  // namespace vornikalo

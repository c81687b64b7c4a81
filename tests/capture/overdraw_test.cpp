// The overdraw counts of small scenes made by hand: the fillers' writes
// through their span watcher, and the snow's, whose flakes may overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "capture/overdraw.h"
#include "effects/snow.h"
#include "raster/fillers.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

class OverdrawTest : public DemoTest {
protected:
    capture::PixelCounts counts;
    capture::SpanCounter counter{counts};

    long total() const {
        long sum = 0;
        for (const std::uint16_t c : counts.counts) sum += c;
        return sum;
    }
};

// The square 10..14 x 10..14 as two triangles that share its diagonal from
// (14, 10) to (10, 14): the first fills columns 10 .. 24 - y of row y, the
// second 24 - y .. 14, so the 5 pixels of the diagonal are written twice and
// the other 20 once.
constexpr ScreenPoint UPPER[3] = {{10, 10}, {14, 10}, {10, 14}};
constexpr ScreenPoint LOWER[3] = {{14, 10}, {14, 14}, {10, 14}};

int expected_square(int x, int y) {
    if (x < 10 || x > 14 || y < 10 || y > 14) return 0;
    return x + y == 24 ? 2 : 1;
}

TEST_F(OverdrawTest, TrianglesSharingAnEdgeWriteItTwice) {
    const Watch watch{counter};
    for (const auto& p : {UPPER, LOWER})
        fill_shaded(demo().raster.RowExtents, frame(), tables(), p[0], p[1], p[2], 5, 5, 5, watch);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(counts.at(x, y), expected_square(x, y)) << x << ", " << y;
    EXPECT_EQ(total(), 30);
}

// A masked filler's pixels count only where its mask lets it write.
TEST_F(OverdrawTest, AMaskedFillerCountsTheWrittenPixelsOnly) {
    const Watch watch{counter};
    const TexCoord tex[3] = {{0, 0}, {0, 29}, {32, 29}};
    const auto fill_both = [&] {
        for (const auto& p : {UPPER, LOWER})
            fill_masked_flat(demo().raster.RowExtents, frame(), tables(), demo().images, p[0], p[1], p[2], tex[0],
                             tex[1], tex[2], watch);
    };
    std::fill_n(demo().images.PlaneTexture, PLANE_TEXTURE_BYTES, std::uint8_t{0});
    fill_both();
    EXPECT_EQ(total(), 0) << "nothing is written through an empty mask";
    std::fill_n(demo().images.PlaneTexture, PLANE_TEXTURE_BYTES, PLANE_MASK_VALUE);
    fill_both();
    for (int y = 8; y < 17; ++y)
        for (int x = 8; x < 17; ++x) EXPECT_EQ(counts.at(x, y), expected_square(x, y)) << x << ", " << y;
    EXPECT_EQ(total(), 30);
}

// Two flakes in one place are two writes of each of its pixels; a flake
// behind the eye writes none.
TEST_F(OverdrawTest, OverlappingFlakesCountTwice) {
    Demo& d = demo();
    d.camera.current_camera = 1;
    d.camera.CameraTable[1].view_matrix = rot3_identity();
    d.raster.projection = {SCREEN_CENTRE, EYE_DISTANCE};
    build_flake_image(d.snow.FlakeImage);
    d.snow.snow_count = 3;
    d.snow.SnowFlakes[1] = {0, 0, 100, 0, 0, 0, 16};
    d.snow.SnowFlakes[2] = d.snow.SnowFlakes[1];
    d.snow.SnowFlakes[3] = {0, 0, -300, 0, 0, 0, 16};

    // The pixels one such flake writes, drawn alone.
    SnowFlake alone = d.snow.SnowFlakes[1];
    snow_transform(alone, current_view(d.camera));
    std::vector<std::uint8_t> one(FRAME_BUFFER_BYTES, 0);
    snow_draw(alone, d.snow.FlakeImage, d.raster.projection, tables(), one.data());
    const long flake_pixels = std::count_if(one.begin(), one.end(), [](std::uint8_t p) { return p != 0; });
    ASSERT_GT(flake_pixels, 20);

    capture::EffectCounter effects;
    effects.count_snow(d, tables(), counts);
    EXPECT_EQ(total(), 2 * flake_pixels);
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) ASSERT_EQ(counts.counts[i], one[i] != 0 ? 2 : 0) << i;
}

}  // namespace
}  // namespace vornikalo

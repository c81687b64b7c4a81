// Where the window puts the picture and how its scaler enlarges it: the 4:3
// rectangle, the pixel-perfect blocks, the taps of the two scaling steps and
// the drawn pixels against the two steps done literally.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "window/window_scale.h"
#include "host/pixels.h"

namespace vornikalo::platform::window_scale {
namespace {

TEST(WindowScale, FittedRectIsTheLargestCentredFourToThree) {
    struct Case {
        int width, height;
        Rect want;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},       // exactly 4:3
        {1200, 600, {200, 0, 800, 600}},    // wide: borders left and right
        {1920, 1080, {240, 0, 1440, 1080}}, // fullscreen 16:9
        {640, 400, {53, 0, 533, 400}},      // 533.3 wide, rounded down
        {800, 1000, {0, 200, 800, 600}},    // tall: borders above and below
        {81, 61, {0, 0, 81, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(fitted_rect(c.width, c.height), c.want);
    }
}

TEST(WindowScale, PixelPerfectBlockIsNearestToSixFifthsThatFits) {
    struct Case {
        int width, height;
        bool fits;
        Block want;
    };
    const Case cases[] = {
        {1600, 1200, true, {5, 6}},   // the monitor's own shape
        {2560, 1440, true, {5, 6}},
        {3840, 2160, true, {5, 6}},   // 10 x 12 does not fit; 6 / 5 beats 8 x 10's 5 / 4
        {3200, 2400, true, {10, 12}}, // equally near: the larger
        {1920, 1080, true, {4, 5}},   // 5 / 4 is nearer than 5 / 5
        {1280, 1024, true, {4, 5}},
        {960, 720, true, {3, 3}},     // 1 beats 2 x 3's 3 / 2
        {700, 2000, true, {2, 2}},
        {640, 400, true, {2, 2}},
        {639, 399, true, {1, 1}},
        {320, 200, true, {1, 1}},
        {319, 200, false, {}},
        {320, 199, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        Block block;
        ASSERT_EQ(pixel_perfect_block(c.width, c.height, block), c.fits);
        if (c.fits) {
            EXPECT_EQ(block, c.want);
        }
    }
}

TEST(WindowScale, ShownRectIsCentredBlocksOrTheFittedRect) {
    EXPECT_EQ(shown_rect(1920, 1080, true), (Rect{320, 40, 1280, 1000}));
    EXPECT_EQ(shown_rect(960, 720, true), (Rect{0, 60, 960, 600}));
    EXPECT_EQ(shown_rect(1920, 1080, false), (Rect{240, 0, 1440, 1080}));
    // Too small for whole pixels: scaled down smoothly like any window.
    EXPECT_EQ(shown_rect(300, 200, true), fitted_rect(300, 200));
}

// Taps of the sizes a window can have, source 320 across or 200 down.
struct TapCase {
    int source, shown;
};
const TapCase TAP_CASES[] = {
    {320, 960},  {200, 720},  {320, 1440}, {200, 1080}, {320, 800},  {200, 600},
    {320, 533},  {200, 400},  {320, 321},  {200, 399},  {320, 4096}, {200, 3071},
    {320, 80},   {200, 60},   {320, 319},
};

TEST(WindowScale, TapsStayInThePictureAndWalkItInOrder) {
    for (const TapCase& c : TAP_CASES) {
        SCOPED_TRACE(::testing::Message() << c.source << " -> " << c.shown);
        const std::vector<Tap> taps = make_taps(c.source, c.shown);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.shown));
        if (c.shown >= c.source) {
            // The first and last pixels are shown, unblended at the edges.
            EXPECT_EQ(taps.front(), (Tap{0, 0}));
            EXPECT_EQ(taps.back(), (Tap{static_cast<std::uint16_t>(c.source - 1), 0}));
        }
        for (std::size_t i = 0; i < taps.size(); ++i) {
            EXPECT_LT(taps[i].weight, 256);
            EXPECT_LT(taps[i].index + (taps[i].weight != 0), c.source) << "tap " << i;
            if (i > 0) {
                EXPECT_GE(taps[i].index, taps[i - 1].index) << "tap " << i;
            }
        }
    }
}

TEST(WindowScale, EnlargedPixelsKeepCrispEdgesAndOneSize) {
    for (const TapCase& c : TAP_CASES) {
        if (c.shown < c.source) continue;
        SCOPED_TRACE(::testing::Message() << c.source << " -> " << c.shown);
        const std::vector<Tap> taps = make_taps(c.source, c.shown);
        // How much of the output each picture pixel covers.
        std::vector<double> cover(static_cast<std::size_t>(c.source), 0.0);
        int blended = 0;
        for (const Tap& tap : taps) {
            cover[tap.index] += (256 - tap.weight) / 256.0;
            if (tap.weight != 0) {
                cover[tap.index + 1u] += tap.weight / 256.0;
                ++blended;
            }
        }
        // At most one blended output pixel at each edge between two pixels.
        EXPECT_LE(blended, c.source - 1);
        // Every pixel the same size, to within one screen pixel.
        const double size = static_cast<double>(c.shown) / c.source;
        for (int s = 0; s < c.source; ++s) EXPECT_NEAR(cover[static_cast<std::size_t>(s)], size, 1.0) << "pixel " << s;
    }
}

TEST(WindowScale, WholeMultiplesAreNearestOnly) {
    for (int factor = 1; factor <= 6; ++factor) {
        const std::vector<Tap> taps = make_taps(320, 320 * factor);
        for (std::size_t i = 0; i < taps.size(); ++i)
            ASSERT_EQ(taps[i], (Tap{static_cast<std::uint16_t>(i / factor), 0})) << "factor " << factor << ", tap " << i;
    }
}

TEST(WindowScale, BlendWeighsEachByteAlone) {
    struct Case {
        std::uint32_t a, b, weight, want;
    };
    const Case cases[] = {
        {0x11223344u, 0xffffffffu, 0, 0x11223344u},
        {0x00000000u, 0xffffffffu, 128, 0x7f7f7f7fu},
        {0xff000000u, 0x00ff0000u, 64, 0xbf3f0000u},
        {0x000000ffu, 0x0000ff00u, 255, 0x0000fe00u},
        {0xffffffffu, 0xffffffffu, 200, 0xffffffffu},  // no carry between bytes
        {0x80808080u, 0x00000000u, 1, 0x7f7f7f7fu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blend(c.a, c.b, c.weight), c.want) << std::hex << c.a << " " << c.b << " w " << std::dec << c.weight;
}

// A picture with a different value in every byte of every pixel.
std::vector<std::uint32_t> test_picture() {
    std::vector<std::uint32_t> picture(SOURCE_WIDTH * SOURCE_HEIGHT);
    std::uint32_t x = 12345;
    for (std::uint32_t& p : picture) {
        x = x * 1664525u + 1013904223u;
        p = x;
    }
    return picture;
}

constexpr std::uint32_t UNTOUCHED = 0x5a5a5a5au;

struct Drawn {
    Rect shown;
    std::vector<std::uint32_t> pixels;
    int width;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Drawn draw_into(int width, int height, bool pixel_perfect, const std::vector<std::uint32_t>& picture) {
    Scaler scaler;
    scaler.fit(width, height, pixel_perfect);
    Drawn drawn{scaler.shown(), std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), UNTOUCHED), width};
    scaler.draw(picture.data(), drawn.pixels.data(), width * 4);
    return drawn;
}

void expect_outside_untouched(const Drawn& drawn, int height) {
    const Rect& r = drawn.shown;
    int touched = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            if ((x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) && drawn.at(x, y) != UNTOUCHED) ++touched;
    EXPECT_EQ(touched, 0) << "pixels drawn outside the picture's rectangle";
}

TEST(WindowScaler, PixelPerfectDrawsWholeBlocks) {
    const std::vector<std::uint32_t> picture = test_picture();
    const Drawn drawn = draw_into(1920, 1080, true, picture);
    ASSERT_EQ(drawn.shown, (Rect{320, 40, 1280, 1000}));
    int wrong = 0;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1280; ++x)
            if (drawn.at(320 + x, 40 + y) != picture[static_cast<std::size_t>((y / 5) * SOURCE_WIDTH + x / 4)]) ++wrong;
    EXPECT_EQ(wrong, 0);
    expect_outside_untouched(drawn, 1080);
}

// The two steps done literally: the picture enlarged by whole pixels into an
// image of its own, then each output pixel sampled linearly from it at its
// centre, in floating point.
double literal_two_steps(const std::vector<std::uint32_t>& picture, const Rect& shown, int x, int y, int byte) {
    const int fx = whole_factor(SOURCE_WIDTH, shown.w);
    const int fy = whole_factor(SOURCE_HEIGHT, shown.h);
    const int ew = SOURCE_WIDTH * fx;
    const int eh = SOURCE_HEIGHT * fy;
    auto enlarged = [&](int ex, int ey) {
        const std::uint32_t p = picture[static_cast<std::size_t>((ey / fy) * SOURCE_WIDTH + ex / fx)];
        return static_cast<double>(p >> (8 * byte) & 0xff);
    };
    const double u = std::clamp((x + 0.5) * ew / shown.w - 0.5, 0.0, ew - 1.0);
    const double v = std::clamp((y + 0.5) * eh / shown.h - 0.5, 0.0, eh - 1.0);
    const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
    const int u1 = std::min(u0 + 1, ew - 1), v1 = std::min(v0 + 1, eh - 1);
    const double du = u - u0, dv = v - v0;
    const double top = enlarged(u0, v0) * (1 - du) + enlarged(u1, v0) * du;
    const double bottom = enlarged(u0, v1) * (1 - du) + enlarged(u1, v1) * du;
    return top * (1 - dv) + bottom * dv;
}

TEST(WindowScaler, SmoothDrawingIsWholePixelsThenLinear) {
    const std::vector<std::uint32_t> picture = test_picture();
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{960, 720}, Case{1200, 600}, Case{1920, 1080}, Case{500, 300}, Case{333, 250}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const Drawn drawn = draw_into(c.width, c.height, false, picture);
        ASSERT_EQ(drawn.shown, fitted_rect(c.width, c.height));
        double worst = 0;
        for (int y = 0; y < drawn.shown.h; ++y)
            for (int x = 0; x < drawn.shown.w; ++x) {
                const std::uint32_t got = drawn.at(drawn.shown.x + x, drawn.shown.y + y);
                for (int byte = 0; byte < 4; ++byte)
                    worst = std::max(worst, std::abs((got >> (8 * byte) & 0xff) -
                                                     literal_two_steps(picture, drawn.shown, x, y, byte)));
            }
        // Weights in 256ths, each step rounded down.
        EXPECT_LE(worst, 3.0);
        expect_outside_untouched(drawn, c.height);
    }
}

}  // namespace
}  // namespace vornikalo::platform::window_scale

/*
 * Checks the snowfall and the scrolling messages by calling their drawing and moving functions and
 * reading back pixels, returned columns and state. The snow tests place flakes by hand in the demo
 * scene, and many draw a single flake into a cleared frame to see which pixels it wrote. The
 * message tests replace the font with solid ink, so that a glyph's box can be measured without the
 * real letter shapes. Glyph drawing keeps the current glyph between calls, so the order of calls
 * matters there.
 */
#include <algorithm>
#include <span>
#include <vector>

#include "arith/random.h"
#include "camera/camera.h"
#include "effects/messages.h"
#include "effects/snow.h"
#include "support/test_support.h"
#include "video/assets.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

class SnowTest : public DemoTest {
protected:
    void SetUp() override {
        DemoTest::SetUp();
        setup_demo_scene(demo());
    }

    Snowfall& snow() { return demo().snow; }

    // The snowfall's steps on flake i, or all of them, as the frame does them.
    void snow_draw(int i) {
        vornikalo::snow_draw(snow().SnowFlakes[i], snow().FlakeImage, demo().raster.projection,
                             tables(), frame());
    }
    void snow_move(int i, std::int16_t dx, std::int16_t dy, std::int16_t dz) {
        vornikalo::snow_move(snow().SnowFlakes[i], demo().random, dx, dy, dz);
    }
    void snow_update() {
        vornikalo::snow_update(snow(), demo().random, current_view(demo().camera),
                               demo().raster.projection, tables(), frame());
    }

    // A flake at view position (x, y, z) drawn alone; returns the pixels it wrote.
    std::vector<std::pair<int, int>> drawn_flake(std::int16_t x, std::int16_t y, std::int16_t z,
                                                 std::uint8_t size) {
        // Colour 0 stands for "not written" below, so the frame must be cleared first. The flake
        // colours tested here, 35 to 40, cannot be mistaken for it.
        fill_frame(0);
        snow().SnowFlakes[1].view_x = x;
        snow().SnowFlakes[1].view_y = y;
        snow().SnowFlakes[1].view_z = z;
        snow().SnowFlakes[1].size = size;
        snow_draw(1);
        std::vector<std::pair<int, int>> written;
        for (int py = 0; py < 200; ++py)
            for (int px = 0; px < 320; ++px)
                if (pixel(px, py) != 0) written.push_back({px, py});
        return written;
    }
};

TEST_F(SnowTest, FlakeImage) {
    EXPECT_EQ(snow().FlakeImage[32][32], 255);
    // The drop from 255 follows the squared distance from the centre: 9 texels away on one axis it
    // is 27, and 9 away on both, twice the square, it is 54.
    EXPECT_EQ(snow().FlakeImage[41][41], 201);
    EXPECT_EQ(flake_colour(snow().FlakeImage[41][41]), 40);
    EXPECT_EQ(snow().FlakeImage[41][32], 228);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(snow().FlakeImage[0][i], 0);
        EXPECT_EQ(snow().FlakeImage[i][0], 0);
    }
}

TEST_F(SnowTest, ColoursOfTheSixGreys) {
    struct Case {
        std::uint8_t brightness, colour;
    };
    // A grey covers 40 brightness steps and includes its upper end, so 40 is still 35 and 41 is
    // 36. The last grey takes everything from 201 to 255.
    for (const Case c : {Case{16, 35}, Case{40, 35}, Case{41, 36}, Case{80, 36}, Case{120, 37},
                         Case{121, 38}, Case{200, 39}, Case{201, 40}, Case{255, 40}})
        EXPECT_EQ(flake_colour(c.brightness), c.colour) << int(c.brightness);
}

TEST_F(SnowTest, TinyFlakeDrawsNothing) {
    // At depth 3000 a flake of size 10 spans 2 * 5 * 256 / 3256 < 1 pixel.
    EXPECT_TRUE(drawn_flake(0, 0, 3000, 10).empty());
    // At depth 10 the same flake spans 2 * 5 * 256 / 266, between 9 and 10 pixels.
    EXPECT_FALSE(drawn_flake(0, 0, 10, 10).empty());
}

TEST_F(SnowTest, PartlyOffScreenFlakeSamplesTheSameTexels) {
    // The same flake whole at the left edge and shifted a few columns off it.
    const auto whole = drawn_flake(-160 + 20, 0, 1, 18);
    // Half of size 18 is 9, so a centre near column 3 puts the flake's left part off the screen,
    // while one near column 20 leaves it whole.
    const auto clipped = drawn_flake(-160 + 3, 0, 1, 18);
    ASSERT_FALSE(whole.empty());
    const int shift = 17;  // 20 - 3 columns, at depth 1 (scale 255 / 256)
    int compared = 0;
    for (const auto& [x, y] : clipped) {
        // If sampling began again at the screen's edge, the round outline would move and some
        // pixels would have no partner 17 columns to the right.
        const auto same = std::find(whole.begin(), whole.end(), std::pair{x + shift, y});
        EXPECT_NE(same, whole.end()) << x << "," << y;
        ++compared;
    }
    // Without this, a clipped flake that drew nothing would pass the loop above.
    EXPECT_GT(compared, 0);
    EXPECT_LT(clipped.size(), whole.size());
}

TEST_F(SnowTest, RejectionTests) {
    EXPECT_TRUE(drawn_flake(-160 - 5, 0, 0, 10).empty());   // right edge at column 0
    EXPECT_TRUE(drawn_flake(160 + 5, 0, 0, 10).empty());    // left edge at column 320
    // This one reaches from -168 to -158, which leaves two columns on the screen.
    EXPECT_FALSE(drawn_flake(-160 - 3, 0, 0, 10).empty());
}

TEST_F(SnowTest, RespawnsAtTheFloor) {
    // -190 - 10 reaches -200 and the flake starts again at 700 or higher; -189 - 10 = -199 is
    // still above the floor.
    snow().SnowFlakes[1].y = -190;
    snow_move(1, 0, -10, 0);
    EXPECT_GE(snow().SnowFlakes[1].y, 700);
    snow().SnowFlakes[2].y = -189;
    snow_move(2, 1, -10, -1);
    EXPECT_EQ(snow().SnowFlakes[2].y, -199);
}

TEST_F(SnowTest, FlakesBehindTheCameraAreMovedNotDrawn) {
    // Flakes are counted from 1, so the loop includes SNOW_COUNT itself.
    for (int i = 1; i <= SNOW_COUNT; ++i) {
        snow().SnowFlakes[i].z = -600;  // behind the camera at -500
        snow().SnowFlakes[i].y = 300;
    }
    snow_update();
    EXPECT_EQ(std::count(frame_.begin(), frame_.end(), 0), static_cast<long>(frame_.size()));
    // One update lowers a flake by 10, drawn or not.
    EXPECT_EQ(snow().SnowFlakes[1].y, 290);
}

TEST_F(SnowTest, NoFlakesDrawNoNumbers) {
    // A generator never seeded stays at state 0 whatever it is asked for.
    seed_random(demo().random, 1);
    snow().snow_count = 0;
    const Pcg32 before = demo().random;
    snow_update();
    EXPECT_EQ(demo().random.state, before.state);
}

TEST(Random, SameSeedSameNumbers) {
    Pcg32 generator;
    seed_random(generator, 1);
    const std::uint32_t first = random_next(generator);
    seed_random(generator, 1);
    EXPECT_EQ(random_next(generator), first);
    // The bound itself is excluded: 9 allows 0 to 8.
    for (int i = 0; i < 1000; ++i) EXPECT_LT(random_below(generator, 9), 9u);
}

class MessageTest : public DemoTest {
protected:
    void SetUp() override {
        DemoTest::SetUp();
        build_glyph_table(messages(), 1, 1);
        // Every font pixel ink, so each glyph shows its whole drawn box.
        std::ranges::fill(font_mask(), std::uint8_t{1});
        messages_reset(messages());
    }

    Messages& messages() { return demo().messages; }
    std::span<std::uint8_t, FONT_MASK_BYTES> font_mask() { return demo().images.FontMask; }

    std::int16_t draw_glyph(std::uint8_t code, std::int16_t x, std::int16_t y) {
        return vornikalo::draw_glyph(messages(), text_target(), code, x, y);
    }
};

TEST_F(MessageTest, TextWidths) {
    // Each glyph returns its column just after it; a space is 20.
    std::int16_t x = 0;
    // A space is not passed to draw_glyph; its width is added here.
    for (const char c : MessageList[1])
        x = c == ' ' ? static_cast<std::int16_t>(x + 20) : draw_glyph(static_cast<std::uint8_t>(c), x, 0);
    EXPECT_EQ(x, 131);
    EXPECT_EQ(draw_glyph('A', 0, 0), 14);
    EXPECT_EQ(draw_glyph(153, 0, 0), 14);  // Ö
    EXPECT_EQ(draw_glyph('i', 0, 0), 6);
    EXPECT_EQ(draw_glyph('9', 0, 0), 10);
}

TEST_F(MessageTest, GlyphAtTheRightEdgeAndTheLeftColumn) {
    // The glyph is cut at the right edge and returns 320, not 315 + 14 = 329.
    EXPECT_EQ(draw_glyph('A', 315, 160), 320);
    for (int y = 160; y < 186; ++y) {
        EXPECT_EQ(pixel(319, y), TEXT_COLOUR);
        EXPECT_EQ(pixel(314, y), 0);
    }
    fill_frame(0);
    draw_glyph('A', 0, 160);
    // Column 0 of the screen stays empty even with solid ink. This is no margin of the glyph:
    // drawn at column 10, it does ink column 10.
    EXPECT_EQ(pixel(0, 170), 0);
    EXPECT_EQ(pixel(1, 170), TEXT_COLOUR);
    EXPECT_EQ(pixel(1, 186), 0);  // 26 rows: 160..185
}

TEST_F(MessageTest, UnknownCharacterRepeatsThePreviousGlyph) {
    // A character without a glyph leaves current_glyph as it was, so the result depends on the
    // call before: entry 0 here, W with its 19 columns below.
    messages().current_glyph = 0;
    EXPECT_EQ(draw_glyph('#', 50, 10), 51);  // the empty entry: one column
    draw_glyph('W', 50, 10);
    EXPECT_EQ(draw_glyph('#', 50, 10), 50 + 19);
}

TEST_F(MessageTest, GlyphRowsResampledToTwentySix) {
    // Glyph A (25 font rows): screen rows 0 and 1 show font row 0.
    std::ranges::fill(font_mask(), std::uint8_t{0});
    font_mask()[0 * FONT_MASK_STRIDE + 0] = 1;  // font row 0 of A
    font_mask()[1 * FONT_MASK_STRIDE + 0] = 1;  // font row 1 of A
    draw_glyph('A', 10, 20);
    // Screen row r shows font row r * 25 / 26, rounded down: rows 0 to 3 show 0, 0, 1 and 2, and
    // font row 2 has no ink.
    EXPECT_EQ(pixel(10, 20), TEXT_COLOUR);
    EXPECT_EQ(pixel(10, 21), TEXT_COLOUR);
    EXPECT_EQ(pixel(10, 22), TEXT_COLOUR);
    EXPECT_EQ(pixel(10, 23), 0);
}

TEST_F(MessageTest, ScrollSchedule) {
    // Loop frames counted from 1: which message is drawn at which column.
    struct Seen {
        int frame;
        int message;
        int column;
    };
    // A message moves 10 columns a frame. Message 1 pauses at 80 from frame 25 to 44, messages 2
    // to 5 pass without a pause, and message 6 stays at 50.
    const Seen expected[] = {
        {1, 1, 320},   {2, 1, 310},   {25, 1, 80},   {44, 1, 80},   {45, 1, 70},
        {70, 1, -180}, {71, 2, 320},  {167, 2, -640}, {168, 3, 320}, {230, 3, -300},
        {231, 4, 320}, {315, 4, -520}, {316, 5, 320}, {427, 5, -790}, {428, 6, 320},
        {455, 6, 50},  {551, 6, 50},  {2000, 6, 50},
    };
    std::size_t next = 0;
    for (int frame = 1; frame <= 2000 && next < std::size(expected); ++frame) {
        // Read before the update, which draws at this column and then moves on.
        const int message = messages().message_index, column = messages().message_x;
        messages_update(messages(), text_target());
        if (frame == expected[next].frame) {
            EXPECT_EQ(message, expected[next].message) << "frame " << frame;
            EXPECT_EQ(column, expected[next].column) << "frame " << frame;
            ++next;
        }
    }
    // The rows must be in rising frame order, as only the next one is looked for; this shows that
    // all were reached.
    EXPECT_EQ(next, std::size(expected));
}

}  // namespace
}  // namespace vornikalo

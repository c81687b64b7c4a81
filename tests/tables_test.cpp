/*
 * Checks the integer lookup tables, the palette functions and the frame buffer calls against
 * values worked out by hand. Both groups of tests run on the same fixture under two names. The
 * palette tests change state through the demo's own calls and read the colours or the picture back
 * from the headless platform.
 */
#include <numeric>

#include "platform/headless.h"
#include "platform/vga_palette.h"
#include "test_support.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

using TablesTest = DemoTest;

// A full turn is 256 steps and 1.0 is 256, rounded to nearest: 256 * sin(7/256 turn) is 43.77,
// hence 44, where truncation would give 43.
TEST_F(TablesTest, SineAndCosineTellingRows) {
    struct Row {
        int a, sin, cos;
    };
    for (const Row r : {Row{0, 0, 256}, Row{1, 6, 256}, Row{2, 13, 256}, Row{3, 19, 255},
                        Row{7, 44, 252}, Row{32, 181, 181}, Row{64, 256, 0}, Row{128, 0, -256},
                        Row{192, -256, 0}, Row{255, -6, 256}}) {
        EXPECT_EQ(SinTable[r.a], r.sin) << "a = " << r.a;
        EXPECT_EQ(CosTable[r.a], r.cos) << "a = " << r.a;
    }
    // Over a full turn each value has its negative, so the sum is 0 only if both signs round
    // alike; rounding down would turn 6.28 and -6.28 into 6 and -7.
    EXPECT_EQ(std::accumulate(std::begin(SinTable), std::end(SinTable), 0), 0);
    EXPECT_EQ(std::accumulate(std::begin(CosTable), std::end(CosTable), 0), 0);
}

// RecipTable holds 2^24 / n and RecipTable16 holds 65536 / n, both with the fraction dropped:
// 65536 / 3 = 21845.33 gives 21845. Entry 0 has no reciprocal and reads 0.
TEST_F(TablesTest, Reciprocals) {
    EXPECT_EQ(RecipTable[1], 16777216);
    EXPECT_EQ(RecipTable[3], 5592405);
    EXPECT_EQ(RecipTable[4096], 4096);
    EXPECT_EQ(RecipTable16[0], 0);
    EXPECT_EQ(RecipTable16[1], 0);  // 65536 does not fit in 16 bits
    EXPECT_EQ(RecipTable16[2], 32768);
    EXPECT_EQ(RecipTable16[3], 21845);
    EXPECT_EQ(RecipTable16[256], 256);
    EXPECT_EQ(RecipTable16[4096], 16);
}

TEST_F(TablesTest, ProductsAndRowOffsets) {
    EXPECT_EQ(MulTable[3072][256], 786432);
    // The bound is inclusive: a row needs 257 entries, so that a factor of 256 can be looked up
    // too.
    for (int r = 0; r <= 256; ++r) EXPECT_EQ(MulTable[742][r], 742 * r);
    EXPECT_EQ(RowOffsets[0], 0);
    // 199 * 320, the start of the last of 200 rows.
    EXPECT_EQ(RowOffsets[199], 63680);
}

TEST_F(TablesTest, BuildingWritesFourProgressDots) {
    ::testing::internal::CaptureStderr();
    build_lookup_tables();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "....");
}

using PaletteTest = DemoTest;

TEST_F(PaletteTest, ColourRampsFromBlackToTheirColour) {
    platform::set_video_mode(platform::VIDEO_MODE_GRAPHICS);
    // A copy, so the ramps set next cannot change it.
    const platform::Palette6 before = platform::headless::palette();
    set_colour_ramp(5, 63, 63, 63);
    set_colour_ramp(2, 45, 28, 20);
    const platform::Palette6& p = platform::headless::palette();
    // Ramp n fills entries 8n - 7 to 8n, so ramp 5 has 33 to 40 and ramp 2 has 9 to 16. Step i is
    // i/7 of the colour, which for 63 is exactly 9 * i.
    for (int i = 0; i < 8; ++i) {
        const auto grey = static_cast<std::uint8_t>(9 * i);
        EXPECT_EQ(p[33 + i], (platform::Rgb6{grey, grey, grey}));
        EXPECT_EQ(PaletteRamp[33 + i], 5);
        EXPECT_EQ(PaletteRamp[9 + i], 2);
    }
    // Entries 32 and 41 border ramp 5, so a range off by one at either end would show here.
    EXPECT_EQ(p[32], before[32]);
    EXPECT_EQ(p[41], before[41]);
    EXPECT_EQ(PaletteRamp[32], 0);
    EXPECT_EQ(PaletteRamp[41], 0);
    // Entry 13 is 4/7 of the colour, entry 14 5/7.
    EXPECT_EQ(p[10], (platform::Rgb6{6, 4, 3}));
    // Steps round to nearest: 45 * 4 / 7 = 25.71 gives 26, and 20 * 4 / 7 = 11.43 gives 11.
    EXPECT_EQ(p[13], (platform::Rgb6{26, 16, 11}));
    EXPECT_EQ(p[14], (platform::Rgb6{32, 20, 14}));
    EXPECT_EQ(p[16], (platform::Rgb6{45, 28, 20}));
}

TEST_F(PaletteTest, SingleEntryLeavesRampsAlone) {
    set_colour_ramp(1, 63, 63, 21);
    set_palette_entry(1, 60, 0, 0);
    // The entry still counts as part of ramp 1 although its colour no longer comes from it.
    EXPECT_EQ(PaletteRamp[1], 1);
    EXPECT_EQ(platform::headless::palette()[1], (platform::Rgb6{60, 0, 0}));
}

TEST_F(PaletteTest, DefaultPaletteOfModeThirteen) {
    const platform::Palette6 p = platform::vga_default_palette();
    EXPECT_EQ(p[0], (platform::Rgb6{0, 0, 0}));
    // Brown: green is halved from 42 to 21, which keeps it from being a dark yellow.
    EXPECT_EQ(p[6], (platform::Rgb6{42, 21, 0}));
    EXPECT_EQ(p[25], (platform::Rgb6{32, 32, 32}));
    EXPECT_EQ(p[32], (platform::Rgb6{0, 0, 63}));
    EXPECT_EQ(p[41], (platform::Rgb6{63, 16, 0}));
    EXPECT_EQ(p[104], (platform::Rgb6{0, 0, 28}));
    EXPECT_EQ(p[247], (platform::Rgb6{11, 12, 16}));
    EXPECT_EQ(p[255], (platform::Rgb6{0, 0, 0}));
}

TEST_F(PaletteTest, ClearingTheFrameBufferIncludesTheSpareByte) {
    frame_.fill(7);
    clear_frame_buffer();
    EXPECT_EQ(frame_[64000], 0);
    EXPECT_EQ(frame_[0], 0);
}

TEST_F(PaletteTest, PresentShowsExactlyThePicture) {
    platform::set_video_mode(platform::VIDEO_MODE_GRAPHICS);
    frame_.fill(9);
    frame_[64000] = 77;
    present_frame();
    const std::uint8_t* shown = platform::headless::shown_picture();
    EXPECT_EQ(shown[0], 9);
    // The last of 320 * 200 pixels; a copy that started one byte late would show 77 here.
    EXPECT_EQ(shown[63999], 9);
}

}  // namespace
}  // namespace vornikalo

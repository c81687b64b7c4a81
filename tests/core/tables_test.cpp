/*
 * Checks the lookup tables, the start-up output they belong to, and the palette and frame buffer
 * calls, by sampling entries where rounding, a width limit or an array's end would show. The
 * tables are read as already built, while the palette tests change the fixture's demo and then
 * read its video state directly. Colour components run from 0 to 63.
 */
#include <numeric>

#include "headless/headless.h"
#include "support/test_support.h"
#include "video/vga_palette.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

using TablesTest = DemoTest;

TEST_F(TablesTest, SineAndCosineTellingRows) {
    const Tables& t = tables();
    struct Row {
        int a, sin, cos;
    };
    // Entries are rounded, not truncated: 256 * sin(2) is 12.56 and gives 13. That is also why the
    // cosine is still 256 at steps 1 and 2.
    for (const Row r : {Row{0, 0, 256}, Row{1, 6, 256}, Row{2, 13, 256}, Row{3, 19, 255},
                        Row{7, 44, 252}, Row{32, 181, 181}, Row{64, 256, 0}, Row{128, 0, -256},
                        Row{192, -256, 0}, Row{255, -6, 256}}) {
        EXPECT_EQ(t.SinTable[r.a], r.sin) << "a = " << r.a;
        EXPECT_EQ(t.CosTable[r.a], r.cos) << "a = " << r.a;
    }
    // The two halves of a turn cancel, so one wrong entry anywhere would leave a sum other than 0.
    EXPECT_EQ(std::accumulate(std::begin(t.SinTable), std::end(t.SinTable), 0), 0);
    EXPECT_EQ(std::accumulate(std::begin(t.CosTable), std::end(t.CosTable), 0), 0);
}

TEST_F(TablesTest, Reciprocals) {
    const Tables& t = tables();
    EXPECT_EQ(t.RecipTable[1], 16777216);
    // 2^24 / 3 = 5592405.33, truncated. The 16-bit table divides 2^16 instead.
    EXPECT_EQ(t.RecipTable[3], 5592405);
    EXPECT_EQ(t.RecipTable[4096], 4096);
    EXPECT_EQ(t.RecipTable16[0], 0);
    EXPECT_EQ(t.RecipTable16[1], 0);  // 65536 does not fit in 16 bits
    EXPECT_EQ(t.RecipTable16[2], 32768);
    EXPECT_EQ(t.RecipTable16[3], 21845);
    EXPECT_EQ(t.RecipTable16[256], 256);
    EXPECT_EQ(t.RecipTable16[4096], 16);
}

TEST_F(TablesTest, ProductsAndRowOffsets) {
    const Tables& t = tables();
    EXPECT_EQ(t.MulTable[3072][256], 786432);
    // Column 256 is included because it is the factor one in fixed point.
    for (int r = 0; r <= 256; ++r) EXPECT_EQ(t.MulTable[742][r], 742 * r);
    EXPECT_EQ(t.RowOffsets[0], 0);
    EXPECT_EQ(t.RowOffsets[199], 63680);
}

TEST_F(TablesTest, StartUpWritesFourProgressDotsForThem) {
    // The notice, a dot for the frame buffer, four for the tables (built
    // once per process, before the demo starts) and one before the asset file.
    ::testing::internal::CaptureStderr();
    // Made after the capture begins, so that its writes to stderr are caught.
    platform::HeadlessHost host({1, VORNIKALO_TEST_DATA "/test-zizido.1", stderr});
    const std::optional<platform::Stop> stop = start_demo(demo(), host);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\tLasketaan......");
    // The message is streamed only if the check fails, that is, when there is a stop to read it
    // from.
    EXPECT_FALSE(stop) << stop->message;
}

using PaletteTest = DemoTest;

TEST_F(PaletteTest, ColourRampsFromBlackToTheirColour) {
    set_video_mode(demo().video, VIDEO_MODE_GRAPHICS);
    // A copy, taken once the mode is set, so that differences from it come from the ramps alone.
    const Palette6 before = demo().video.palette;
    set_colour_ramp(demo().video, 5, 63, 63, 63);
    set_colour_ramp(demo().video, 2, 45, 28, 20);
    const Palette6& p = demo().video.palette;
    for (int i = 0; i < 8; ++i) {
        // Step i of 0 to 7 is 63 * i / 7 = 9 * i. Ramp 5 covers entries 33 to 40, and its
        // neighbours 32 and 41 must stay as they were.
        const auto grey = static_cast<std::uint8_t>(9 * i);
        EXPECT_EQ(p[33 + i], (Rgb6{grey, grey, grey}));
        EXPECT_EQ(demo().video.PaletteRamp[33 + i], 5);
        EXPECT_EQ(demo().video.PaletteRamp[9 + i], 2);
    }
    EXPECT_EQ(p[32], before[32]);
    EXPECT_EQ(p[41], before[41]);
    EXPECT_EQ(demo().video.PaletteRamp[32], 0);
    EXPECT_EQ(demo().video.PaletteRamp[41], 0);
    // Entry 13 is 4/7 of the colour, entry 14 5/7.
    EXPECT_EQ(p[10], (Rgb6{6, 4, 3}));
    // 45 * 4 / 7 = 25.7 is rounded to 26.
    EXPECT_EQ(p[13], (Rgb6{26, 16, 11}));
    EXPECT_EQ(p[14], (Rgb6{32, 20, 14}));
    EXPECT_EQ(p[16], (Rgb6{45, 28, 20}));
}

TEST_F(PaletteTest, SingleEntryLeavesRampsAlone) {
    set_colour_ramp(demo().video, 1, 63, 63, 21);
    set_palette_entry(demo().video, 1, 60, 0, 0);
    // The entry stays a member of ramp 1 although its colour no longer follows the ramp.
    EXPECT_EQ(demo().video.PaletteRamp[1], 1);
    EXPECT_EQ(demo().video.palette[1], (Rgb6{60, 0, 0}));
}

TEST_F(PaletteTest, DefaultPaletteOfModeThirteen) {
    const Palette6 p = vga_default_palette();
    EXPECT_EQ(p[0], (Rgb6{0, 0, 0}));
    // Brown: the green half as strong as the red, not equal to it.
    EXPECT_EQ(p[6], (Rgb6{42, 21, 0}));
    EXPECT_EQ(p[25], (Rgb6{32, 32, 32}));
    EXPECT_EQ(p[32], (Rgb6{0, 0, 63}));
    EXPECT_EQ(p[41], (Rgb6{63, 16, 0}));
    EXPECT_EQ(p[104], (Rgb6{0, 0, 28}));
    EXPECT_EQ(p[247], (Rgb6{11, 12, 16}));
    EXPECT_EQ(p[255], (Rgb6{0, 0, 0}));
}

TEST_F(PaletteTest, ClearingTheFrameBufferIncludesTheSpareByte) {
    fill_frame(7);
    clear_frame_buffer(demo().video);
    // The picture is 320 * 200 = 64000 bytes, so this index is the one just after it.
    EXPECT_EQ(frame_[64000], 0);
    EXPECT_EQ(frame_[0], 0);
}

TEST_F(PaletteTest, PresentShowsExactlyThePicture) {
    set_video_mode(demo().video, VIDEO_MODE_GRAPHICS);
    fill_frame(9);
    // A marker after the picture: a copy that began one byte late would show 77 in the last pixel.
    frame_[64000] = 77;
    present_frame(demo().video);
    const Picture& shown = demo().video.screen;
    EXPECT_EQ(shown[0], 9);
    EXPECT_EQ(shown[63999], 9);
}

}  // namespace
}  // namespace vornikalo

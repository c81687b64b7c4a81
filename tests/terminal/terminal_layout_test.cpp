// Where the terminal back end puts the picture: as large as fits at 4:3,
// centred, and for pixel graphics clear of the last row (drawing there would
// scroll the screen once the cursor moves below the image).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "terminal/terminal_layout.h"

namespace vornikalo::platform::terminal_screen {
namespace {

struct LayoutCase {
    TerminalSize size;
    bool pixel_graphics;
};

// Cell size in pixels, as the back end assumes it: the terminal's own, else 1 x 2.
double cell_aspect(const TerminalSize& size) {
    if (size.width_px > 0 && size.height_px > 0)
        return (static_cast<double>(size.width_px) / size.columns) / (static_cast<double>(size.height_px) / size.rows);
    return 0.5;
}

TEST(TerminalLayout, LargestCentredPictureAtFourToThree) {
    const LayoutCase cases[] = {
        {{80, 24, 0, 0}, false},          // height decides: 64 x 24
        {{120, 40, 0, 0}, false},         // height decides: 107 x 40
        {{60, 40, 0, 0}, false},          // width decides: 60 x 22 or 23
        {{200, 30, 0, 0}, false},         // very wide
        {{30, 100, 0, 0}, false},         // very tall
        {{80, 24, 800, 480}, true},       // 10 x 20 cells, graphics
        {{100, 50, 1000, 1000}, true},    // 10 x 20 cells
        {{160, 48, 1280, 960}, true},     // 8 x 20 cells
        {{80, 24, 640, 384}, false},      // 8 x 16 cells, symbols
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.columns << " x " << c.size.rows << " cells, "
                                          << c.size.width_px << " x " << c.size.height_px << " px"
                                          << (c.pixel_graphics ? ", graphics" : ""));
        const int usable_rows = c.size.rows - (c.pixel_graphics ? 1 : 0);
        const Placement p = place_picture(c.size, c.pixel_graphics);
        EXPECT_GE(p.left, 0);
        EXPECT_GE(p.top, 0);
        EXPECT_LE(p.left + p.columns, c.size.columns);
        EXPECT_LE(p.top + p.rows, usable_rows);
        // One side fills the room; the other is the 4:3 size rounded to a cell.
        EXPECT_TRUE(p.columns == c.size.columns || p.rows == usable_rows);
        const double want_columns = p.rows * 4.0 / 3.0 / cell_aspect(c.size);
        const double want_rows = p.columns * 3.0 / 4.0 * cell_aspect(c.size);
        EXPECT_TRUE(std::abs(p.columns - want_columns) <= 0.5 || std::abs(p.rows - want_rows) <= 0.5)
            << p.columns << " x " << p.rows << " cells";
        // Centred, to the cell.
        EXPECT_LE(std::abs((c.size.columns - p.columns - p.left) - p.left), 1);
        EXPECT_LE(std::abs((usable_rows - p.rows - p.top) - p.top), 1);
    }
}

TEST(TerminalLayout, KnownSizes) {
    const Placement wide = place_picture({120, 40, 0, 0}, false);
    EXPECT_EQ(wide.columns, 107);
    EXPECT_EQ(wide.rows, 40);
    EXPECT_EQ(wide.left, 6);
    EXPECT_EQ(wide.top, 0);
    const Placement graphics = place_picture({80, 24, 800, 480}, true);
    EXPECT_EQ(graphics.rows, 23);
    EXPECT_EQ(graphics.columns, 61);  // 610 x 460 px
}

TEST(TerminalLayout, TinyTerminalsStillGetOneCell) {
    for (const TerminalSize size : {TerminalSize{1, 1, 0, 0}, TerminalSize{1, 1, 10, 20}, TerminalSize{3, 1, 0, 0}}) {
        for (const bool graphics : {false, true}) {
            const Placement p = place_picture(size, graphics);
            EXPECT_GE(p.columns, 1);
            EXPECT_GE(p.rows, 1);
            EXPECT_LE(p.left + p.columns, size.columns);
        }
    }
}

// Sixel pictures, which the terminal cannot scale, are sent at their shown
// size: at most 640 x 400 pixels, still 4:3, centred in the whole terminal.
TEST(TerminalLayout, UnscaledPixelsAtMostTwiceThePicture) {
    const TerminalSize sizes[] = {
        {80, 24, 800, 480},     // 10 x 20 cells: 610 x 460 would be too tall
        {200, 60, 2000, 1200},  // far larger than the most
        {160, 48, 1280, 960},   // 8 x 20 cells
        {40, 12, 320, 192},     // smaller than the most: as any pixel picture
        {100, 50, 1000, 1000},
        {3, 2, 30, 40},
    };
    for (const TerminalSize& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.columns << " x " << size.rows << " cells, " << size.width_px
                                          << " x " << size.height_px << " px");
        const int cell_width = size.width_px / size.columns, cell_height = size.height_px / size.rows;
        const Placement p = place_unscaled_pixels(size);
        EXPECT_LE(p.columns * cell_width, MAX_SENT_WIDTH);
        EXPECT_LE(p.rows * cell_height, MAX_SENT_HEIGHT);
        EXPECT_GE(p.left, 0);
        EXPECT_GE(p.top, 0);
        EXPECT_LE(p.top + p.rows, std::max(1, size.rows - 1));
        EXPECT_LE(std::abs((size.columns - p.columns - p.left) - p.left), 1);
        EXPECT_LE(std::abs((std::max(1, size.rows - 1) - p.rows - p.top) - p.top), 1);
        const double aspect = static_cast<double>(p.columns * cell_width) / (p.rows * cell_height);
        if (p.rows > 4) {
            EXPECT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 / p.rows) << p.columns << " x " << p.rows;
        }
        const Placement whole = place_picture(size, true);
        if (whole.columns * cell_width <= MAX_SENT_WIDTH && whole.rows * cell_height <= MAX_SENT_HEIGHT) {
            EXPECT_EQ(p, whole);
        } else {
            EXPECT_TRUE(p.columns * cell_width > MAX_SENT_WIDTH - cell_width * 2 ||
                        p.rows * cell_height > MAX_SENT_HEIGHT - cell_height * 2)
                << "the picture is " << p.columns << " x " << p.rows << " cells, smaller than it need be";
        }
    }
}

// --size: the picture within the room asked for, still 4:3, centred in the
// whole terminal; never larger than the terminal allows.
TEST(TerminalLayout, WantedSize) {
    struct SizeCase {
        TerminalSize size;
        bool pixel_graphics;
        PictureSize wanted;
        Placement expected;
    };
    const SizeCase cases[] = {
        {{80, 24, 0, 0}, false, {40, 15, 100}, {20, 4, 40, 15}},    // the room is 4:3 already
        {{80, 24, 0, 0}, false, {40, 100, 100}, {20, 4, 40, 15}},   // the columns decide
        {{80, 24, 0, 0}, false, {100, 10, 100}, {26, 7, 27, 10}},   // the rows decide
        {{80, 24, 0, 0}, false, {500, 500, 100}, {8, 0, 64, 24}},   // more than the terminal: all of it
        {{80, 24, 0, 0}, false, {0, 0, 50}, {24, 6, 32, 12}},       // half the rows
        {{200, 60, 0, 0}, false, {0, 0, 50}, {60, 15, 80, 30}},
        {{80, 24, 800, 480}, true, {0, 0, 50}, {25, 6, 29, 11}},    // of the rows above the free last one
        {{3, 2, 0, 0}, false, {0, 0, 1}, {1, 0, 1, 1}},             // never less than a cell
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.columns << " x " << c.size.rows << " cells, wanted "
                                          << c.wanted.columns << " x " << c.wanted.rows << " or "
                                          << c.wanted.percent << " %");
        EXPECT_EQ(place_picture(c.size, c.pixel_graphics, c.wanted), c.expected);
    }
    // Sixel: a percentage of the whole terminal, within the most pixels.
    const Placement half = place_unscaled_pixels({200, 60, 2000, 1200}, {0, 0, 50});
    EXPECT_LE(half.rows, 29);
    EXPECT_LE(half.columns, 100);
    EXPECT_EQ(half.left, (200 - half.columns) / 2);
}

TEST(TerminalLayout, ParsesWantedSizes) {
    EXPECT_EQ(parse_picture_size("80x30"), (PictureSize{80, 30, 100}));
    EXPECT_EQ(parse_picture_size("1x10000"), (PictureSize{1, 10000, 100}));
    EXPECT_EQ(parse_picture_size("50%"), (PictureSize{0, 0, 50}));
    EXPECT_EQ(parse_picture_size("100%"), (PictureSize{0, 0, 100}));
    for (const char* bad : {"", "x", "80", "80x", "x30", "0x30", "80x0", "10001x5", "-5x5", "80X30", "80x30x2",
                            "0%", "101%", "%", "50 %", " 50%", "8.5x3"})
        EXPECT_EQ(parse_picture_size(bad), std::nullopt) << "'" << bad << "'";
}

}  // namespace
}  // namespace vornikalo::platform::terminal_screen

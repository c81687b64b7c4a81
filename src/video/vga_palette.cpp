#include "video/vga_palette.h"

namespace vornikalo {

namespace {

constexpr std::uint8_t EGA[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr std::uint8_t GREYS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The five component levels, low to high, of each block of 24 hues: for
// intensities high, medium, low and within each saturations high, medium, low.
constexpr std::uint8_t HUE_LEVELS[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// The hue wheel from blue through magenta, red, yellow, green and cyan, as
// indices into a block's levels.
constexpr std::uint8_t HUE_WHEEL[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

}  // namespace

Palette6 vga_default_palette() {
    Palette6 palette{};
    for (int i = 0; i < 16; ++i) palette[i] = {EGA[i][0], EGA[i][1], EGA[i][2]};
    for (int i = 0; i < 16; ++i) palette[16 + i] = {GREYS[i], GREYS[i], GREYS[i]};
    for (int block = 0; block < 9; ++block)
        for (int hue = 0; hue < 24; ++hue) {
            const std::uint8_t* level = HUE_LEVELS[block];
            const std::uint8_t* pick = HUE_WHEEL[hue];
            palette[32 + block * 24 + hue] = {level[pick[0]], level[pick[1]], level[pick[2]]};
        }
    return palette;  // entries 248..255 stay black
}

}  // namespace vornikalo

/*
 * Shrinks a 320 x 200 palette picture to a square icon of opaque ARGB pixels: the middle 240
 * columns are cut out, and an icon pixel is the plain mean of red, green and blue over its own box
 * of picture pixels.
 */
#include "window/window_icon.h"
#include "host/pixels.h"

namespace vornikalo::platform::window_icon {

namespace {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
// 240 pixels across are as wide on the screen as 200 rows are tall.
constexpr int CROP_WIDTH = 240;
constexpr int CROP_LEFT = (SCREEN_WIDTH - CROP_WIDTH) / 2;

}  // namespace

Icon make_icon(const std::uint8_t* picture, const PixelPalette& palette) {
    Icon icon{};
    for (int iy = 0; iy < SIZE; ++iy) {
        // The end of one box is the start of the next, so no row is skipped or counted twice. Icon
        // row 0 averages rows 0 to 2, row 7 rows 21 to 24.
        const int top = iy * SCREEN_HEIGHT / SIZE;
        const int bottom = (iy + 1) * SCREEN_HEIGHT / SIZE;
        for (int ix = 0; ix < SIZE; ++ix) {
            const int left = CROP_LEFT + ix * CROP_WIDTH / SIZE;
            const int right = CROP_LEFT + (ix + 1) * CROP_WIDTH / SIZE;
            std::uint32_t red = 0, green = 0, blue = 0, count = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    const std::uint32_t pixel = palette[picture[y * SCREEN_WIDTH + x]];
                    red += pixel >> 16 & 0xff;
                    green += pixel >> 8 & 0xff;
                    blue += pixel & 0xff;
                    ++count;
                }
            icon[static_cast<std::size_t>(iy * SIZE + ix)] =
                0xff000000u | (red / count) << 16 | (green / count) << 8 | blue / count;
        }
    }
    return icon;
}

}  // namespace vornikalo::platform::window_icon

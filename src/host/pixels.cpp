/*
 * Turns the palette into 8-bit colours once, then packs each with full alpha in the order asked
 * for.
 */
#include "host/pixels.h"

#include <cstring>

namespace vornikalo::platform {

PixelPalette pixel_palette(const Palette6& palette, PixelOrder order) {
    const std::array<Rgb8, 256> colours = palette_rgb8(palette);
    PixelPalette pixels{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint8_t rgba[4] = {colours[i].red, colours[i].green, colours[i].blue, 0xff};
        // Shifts fix the word's value on any processor: red 0x12, green 0x34, blue 0x56 give
        // 0xFF123456. The memcpy fixes the order in memory instead.
        if (order == PixelOrder::argb_word)
            pixels[i] = std::uint32_t{rgba[3]} << 24 | std::uint32_t{rgba[0]} << 16 |
                        std::uint32_t{rgba[1]} << 8 | rgba[2];
        else
            std::memcpy(&pixels[i], rgba, sizeof pixels[i]);
    }
    return pixels;
}

}  // namespace vornikalo::platform

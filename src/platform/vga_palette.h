// The palette that the VGA BIOS loads when it sets mode 13h: 16 EGA colours,
// 16 greys, 216 entries of 24 hues at three saturations and three
// intensities, and 8 black entries. Components are 6-bit.
#pragma once

#include <array>
#include <cstdint>

namespace vornikalo::platform {

struct Rgb6 {
    std::uint8_t red, green, blue;
    friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

using Palette6 = std::array<Rgb6, 256>;

Palette6 vga_default_palette();

// A 6-bit component scaled to 8 bits, rounded: (v * 255 + 31) / 63.
constexpr std::uint8_t scale_6_to_8(std::uint8_t v) {
    return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

// One entry as an opaque 32-bit 0xAARRGGBB pixel, for screens of 8 bits a component.
constexpr std::uint32_t argb_of(Rgb6 colour) {
    return 0xff000000u | std::uint32_t{scale_6_to_8(colour.red)} << 16 |
           std::uint32_t{scale_6_to_8(colour.green)} << 8 | scale_6_to_8(colour.blue);
}

using ArgbPalette = std::array<std::uint32_t, 256>;

}  // namespace vornikalo::platform

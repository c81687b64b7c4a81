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

}  // namespace vornikalo::platform

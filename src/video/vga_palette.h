// The VGA's colour table (DAC): 256 entries of three 6-bit components, and
// the palette that the VGA BIOS loads when it sets mode 13h: 16 EGA colours,
// 16 greys, 216 entries of 24 hues at three saturations and three
// intensities, and 8 black entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vornikalo {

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

struct Rgb8 {
    std::uint8_t red, green, blue;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// Every entry scaled to 8 bits a component, as screens and picture files take them.
constexpr std::array<Rgb8, 256> palette_rgb8(const Palette6& palette) {
    std::array<Rgb8, 256> colours{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = {scale_6_to_8(palette[i].red), scale_6_to_8(palette[i].green),
                      scale_6_to_8(palette[i].blue)};
    return colours;
}

}  // namespace vornikalo

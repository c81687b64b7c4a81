// The palette as the 32-bit pixels that screens take.
#pragma once

#include <array>
#include <cstdint>

#include "video/video.h"

namespace vornikalo::platform {

// The palette as opaque 32-bit pixels of 8 bits a component, for screens
// that take them: 0xAARRGGBB words (SDL, chafa), or red, green, blue and
// alpha bytes in memory order (a canvas's ImageData).
using PixelPalette = std::array<std::uint32_t, 256>;

enum class PixelOrder { argb_word, rgba_bytes };

PixelPalette pixel_palette(const Palette6& palette, PixelOrder order);

}  // namespace vornikalo::platform

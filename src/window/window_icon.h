// The window's icon, made from the demo's own picture: the square that the
// middle 240 x 200 pixels make at 4:3 (the tree stands there), averaged down
// to 64 x 64.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "host/pixels.h"

namespace vornikalo::platform::window_icon {

constexpr int SIZE = 64;

using Icon = std::array<std::uint32_t, SIZE * SIZE>;

// ARGB pixels, row by row, of a 320 x 200 picture of palette indices.
Icon make_icon(const std::uint8_t* picture, const PixelPalette& palette);

}  // namespace vornikalo::platform::window_icon

// The picture's geometry, which the lookup tables and every subsystem share:
// 320 x 200 palette indices, one byte each, row after row.
#pragma once

#include <cstddef>

namespace vornikalo {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr std::size_t PICTURE_BYTES = 64000;

static_assert(PICTURE_BYTES == std::size_t{SCREEN_WIDTH} * SCREEN_HEIGHT);

}  // namespace vornikalo

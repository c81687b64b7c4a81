// The window's icon: the picture of the installed 64 x 64 icon (made by the
// capture tool, packaging/CMakeLists.txt), built into the program so that a
// dock shows one icon for the window and the installed program.
#pragma once

#include <array>
#include <cstdint>

namespace vornikalo::platform::window_icon {

constexpr int SIZE = 64;

using Icon = std::array<std::uint32_t, SIZE * SIZE>;

// ARGB pixels, row by row.
extern const Icon ICON;

}  // namespace vornikalo::platform::window_icon

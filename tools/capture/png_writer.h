// 8-bit palette PNG files, written whole or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vga_palette.h"

namespace capture {

// Writes width x height palette indices with the palette scaled to 8 bits.
// The file appears under its name only when complete. Returns false and sets
// error on failure.
bool write_palette_png(const std::string& path, const std::uint8_t* indices, int width,
                       int height, const vornikalo::platform::Palette6& palette,
                       std::string& error);

}  // namespace capture

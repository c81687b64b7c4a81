// The headless back end: no window and virtual time. The clock starts at
// 0 ms and advances only by delay_ms, so drawing takes no time and every run
// with the same seed and key gives the same frames and delays. The shown
// picture and the palette are kept in memory for the host to read.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/vga_palette.h"

namespace vornikalo::platform::headless {

// The generator's seed; without one the wall clock is used.
void set_seed(std::optional<std::uint64_t> seed);

// The seed the demo was given (after time_of_day_seed has been asked).
std::uint64_t seed_used();

// Whether key_pressed reports a waiting key.
void set_key_waiting(bool waiting);

const std::uint8_t* shown_picture();
const Palette6& palette();
std::uint64_t elapsed_ms();
std::uint8_t video_mode();

// Virtual clock, picture, palette and key as at program start.
void reset();

}  // namespace vornikalo::platform::headless

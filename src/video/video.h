// The off-screen frame buffer, the picture shown on screen, the video mode
// and the palette with its colour ramps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornikalo {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr std::size_t PICTURE_BYTES = 64000;
constexpr std::size_t FRAME_BUFFER_BYTES = PICTURE_BYTES + 1;  // one spare byte

// The only heap block: 200 rows of 320 palette indices and a spare byte.
// Allocated by the driver; the asset loader reads into it before graphics mode.
extern std::uint8_t* FrameBuffer;

// For each palette index, the colour ramp that last set it (0 for none).
extern std::uint8_t PaletteRamp[256];

constexpr int RAMP_LENGTH = 8;

// First palette index of colour ramp n: 8 (n - 1) + 1.
constexpr int ramp_first_entry(int n) { return (n - 1) * RAMP_LENGTH + 1; }

void clear_frame_buffer();
void clear_screen();
void present_frame();
void set_video_mode(std::uint8_t mode);
void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue);

// Ramp n: eight entries from black to (red, green, blue) in seven equal steps.
void set_colour_ramp(std::uint8_t n, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace vornikalo

// Everything between the drawing code and the display: the off-screen frame
// buffer, the picture the display shows, the video mode, and the palette
// with its colour ramps. The display is a VGA in mode 13h; the Video value
// holds what it would hold (its memory and its DAC), and the host shows
// that picture through that palette after every frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arith/screen.h"
#include "video/vga_palette.h"

namespace vornikalo {

constexpr std::size_t FRAME_BUFFER_BYTES = PICTURE_BYTES + 1;  // one spare byte

constexpr std::uint8_t VIDEO_MODE_TEXT = 3;       // 80 x 25 colour text
constexpr std::uint8_t VIDEO_MODE_GRAPHICS = 19;  // 13h: 320 x 200, 256 colours

constexpr int RAMP_LENGTH = 8;

// First palette index of colour ramp n: 8 (n - 1) + 1.
constexpr int ramp_first_entry(int n) { return (n - 1) * RAMP_LENGTH + 1; }

// 320 x 200 palette indices, row after row.
using Picture = std::array<std::uint8_t, PICTURE_BYTES>;

struct Video {
    // The only heap block: 200 rows of 320 palette indices and a spare byte.
    // Empty until the driver allocates it at start-up; the asset loader reads
    // into it before graphics mode.
    std::vector<std::uint8_t> FrameBuffer;

    // Video memory: the picture the display shows.
    Picture screen{};

    // The DAC as the program has written it.
    Palette6 palette{};

    // For each palette index, the colour ramp that last set it (0 for none).
    std::array<std::uint8_t, 256> PaletteRamp{};

    std::uint8_t mode = VIDEO_MODE_TEXT;
};

// Allocates the frame buffer; false when the memory cannot be had.
bool allocate_frame_buffer(Video& video);
void release_frame_buffer(Video& video);

void clear_frame_buffer(Video& video);
void clear_screen(Video& video);
void present_frame(Video& video);

// Mode 13h shows a black picture and loads the standard default palette.
void set_video_mode(Video& video, std::uint8_t mode);

// red, green and blue are kept to the DAC's 6 bits.
void set_palette_entry(Video& video, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue);

// Ramp n: eight entries from black to (red, green, blue) in seven equal steps.
void set_colour_ramp(Video& video, std::uint8_t n, std::uint8_t red, std::uint8_t green,
                     std::uint8_t blue);

}  // namespace vornikalo

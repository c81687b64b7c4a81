#include "video/video.h"

#include <algorithm>

#include "platform/platform.h"
#include "scene/fixed_point.h"

namespace vornikalo {

std::uint8_t* FrameBuffer = nullptr;
std::uint8_t PaletteRamp[256];

void clear_frame_buffer() { std::fill_n(FrameBuffer, FRAME_BUFFER_BYTES, std::uint8_t{0}); }

void clear_screen() {
    // The visible picture is only ever replaced whole, so clearing it row by
    // row through RowOffsets comes down to showing an empty picture.
    platform::clear_picture();
}

void present_frame() { platform::show_picture(FrameBuffer); }

void set_video_mode(std::uint8_t mode) { platform::set_video_mode(mode); }

void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
    platform::set_palette_entry(index, red, green, blue);
}

void set_colour_ramp(std::uint8_t n, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const int base = ramp_first_entry(n);
    const auto step = [](std::uint8_t component, int i) {
        return low_byte(round_half_even(component / 7.0 * i));
    };
    for (int i = 0; i < RAMP_LENGTH; ++i) {
        const std::uint8_t index = low_byte(base + i);
        set_palette_entry(index, step(red, i), step(green, i), step(blue, i));
        PaletteRamp[index] = n;
    }
}

}  // namespace vornikalo

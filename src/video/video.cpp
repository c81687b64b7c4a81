/*
 * Keeps the emulated display's state in the Video value that each function is given. Drawing
 * collects in FrameBuffer, and present_frame copies it to screen; palette changes act apart from
 * that copy. FrameBuffer must be allocated before a frame is presented.
 */
#include "video/video.h"

#include <algorithm>
#include <new>

#include "arith/fixed_point.h"

namespace vornikalo {

namespace {
constexpr std::uint8_t DAC_COMPONENT_MASK = 63;
}  // namespace

bool allocate_frame_buffer(Video& video) {
    try {
        video.FrameBuffer.assign(FRAME_BUFFER_BYTES, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void release_frame_buffer(Video& video) {
    // clear alone keeps the vector's capacity; shrink_to_fit asks for the memory back.
    video.FrameBuffer.clear();
    video.FrameBuffer.shrink_to_fit();
}

void clear_frame_buffer(Video& video) {
    std::fill(video.FrameBuffer.begin(), video.FrameBuffer.end(), std::uint8_t{0});
}

// Video memory is only ever replaced whole, so clearing it row by row
// through RowOffsets comes down to one fill.
void clear_screen(Video& video) { video.screen.fill(0); }

void present_frame(Video& video) {
    // Copies PICTURE_BYTES without a size check, so an empty FrameBuffer would be read out of
    // bounds. The spare byte stays behind.
    std::copy_n(video.FrameBuffer.begin(), PICTURE_BYTES, video.screen.begin());
}

void set_video_mode(Video& video, std::uint8_t mode) {
    video.mode = mode;
    video.screen.fill(0);
    // Other modes keep the palette as it was; PaletteRamp is kept in either case.
    if (mode == VIDEO_MODE_GRAPHICS) video.palette = vga_default_palette();
}

void set_palette_entry(Video& video, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
    video.palette[index] = {static_cast<std::uint8_t>(red & DAC_COMPONENT_MASK),
                            static_cast<std::uint8_t>(green & DAC_COMPONENT_MASK),
                            static_cast<std::uint8_t>(blue & DAC_COMPONENT_MASK)};
}

void set_colour_ramp(Video& video, std::uint8_t n, std::uint8_t red, std::uint8_t green,
                     std::uint8_t blue) {
    const int base = ramp_first_entry(n);
    // For component 20, step 1 is 2.86, stored as 3, and step 7 is 20 itself.
    const auto step = [](std::uint8_t component, int i) {
        return low_byte(round_half_even(component / 7.0 * i));
    };
    for (int i = 0; i < RAMP_LENGTH; ++i) {
        const std::uint8_t index = low_byte(base + i);
        set_palette_entry(video, index, step(red, i), step(green, i), step(blue, i));
        // Ramp 2 tags entries 9 to 16. set_palette_entry alone leaves the tag unchanged.
        video.PaletteRamp[index] = n;
    }
}

}  // namespace vornikalo

/*
 * Turns palette pictures into a video's pixel bytes, and shares a constant rate's video frames out
 * among the recorded frames. Colours are converted once per palette entry, after which each pixel
 * is a table lookup. The rate keeps the time elapsed so far and takes differences of rounded
 * totals, so rounding errors do not add up; it must be asked once for each recorded frame, in
 * order.
 */
#include "capture/video_frames.h"

#include <array>
#include <cmath>

#include "arith/screen.h"
#include "video/vga_palette.h"

namespace capture {

namespace {

struct YCbCr {
    int y, cb, cr;
};

// BT.601, limited range, from 8-bit R'G'B'.
YCbCr to_ycbcr(const vornikalo::Rgb8& colour) {
    // The luma weights add up to 219 and each chroma row to 0: white gives 235, 128, 128 and black
    // 16, 128, 128.
    const double r = colour.red;
    const double g = colour.green;
    const double b = colour.blue;
    return {static_cast<int>(std::lround(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0)),
            static_cast<int>(std::lround(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0)),
            static_cast<int>(std::lround(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0))};
}

// w and h must be even, as each block reads x + 1 and y + 1. out needs w * h * 3 / 2 bytes: at 320
// x 200, Cb starts at 64000 and Cr at 80000.
void to_ycbcr420(const std::uint8_t* picture, std::size_t w, std::size_t h,
                 const std::array<vornikalo::Rgb8, 256>& rgb8, std::uint8_t* out) {
    YCbCr colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = to_ycbcr(rgb8[i]);
    std::uint8_t* luma = out;
    std::uint8_t* cb = luma + w * h;
    std::uint8_t* cr = cb + w * h / 4;
    for (std::size_t i = 0; i < w * h; ++i) luma[i] = static_cast<std::uint8_t>(colours[picture[i]].y);
    for (std::size_t y = 0; y < h; y += 2) {
        for (std::size_t x = 0; x < w; x += 2) {
            const YCbCr& a = colours[picture[y * w + x]];
            const YCbCr& b = colours[picture[y * w + x + 1]];
            const YCbCr& c = colours[picture[(y + 1) * w + x]];
            const YCbCr& d = colours[picture[(y + 1) * w + x + 1]];
            const std::size_t at = (y / 2) * (w / 2) + x / 2;
            // Adding 2 rounds to nearest: 100, 100, 101, 101 give 404 / 4 = 101.
            cb[at] = static_cast<std::uint8_t>((a.cb + b.cb + c.cb + d.cb + 2) / 4);
            cr[at] = static_cast<std::uint8_t>((a.cr + b.cr + c.cr + d.cr + 2) / 4);
        }
    }
}

void to_rgb24(const std::uint8_t* picture, std::size_t pixels, const std::array<vornikalo::Rgb8, 256>& rgb8,
              std::uint8_t* out) {
    for (std::size_t i = 0; i < pixels; ++i) {
        const vornikalo::Rgb8& c = rgb8[picture[i]];
        *out++ = c.red;
        *out++ = c.green;
        *out++ = c.blue;
    }
}

}  // namespace

VideoPicture::VideoPicture(PixelScale scale, VideoColours colours)
    : enlarger_(vornikalo::SCREEN_WIDTH, vornikalo::SCREEN_HEIGHT, scale), colours_(colours) {
    // 320 x 200 is even, so every enlargement is: 4:2:0 needs even sides.
    const std::size_t pixels = static_cast<std::size_t>(width()) * static_cast<std::size_t>(height());
    // At 320 x 200 that is 192000 bytes of RGB or 96000 of 4:2:0.
    bytes_.resize(colours == VideoColours::rgb24 ? 3 * pixels : pixels + pixels / 2);
}

std::span<const std::uint8_t> VideoPicture::convert(const RecordedFrame& frame) {
    const std::uint8_t* picture = enlarger_.enlarge(frame.picture);
    // Worked out anew for each frame, since each brings its own palette.
    const auto rgb8 = vornikalo::palette_rgb8(*frame.palette);
    const auto w = static_cast<std::size_t>(width());
    const auto h = static_cast<std::size_t>(height());
    if (colours_ == VideoColours::rgb24)
        to_rgb24(picture, w * h, rgb8, bytes_.data());
    else
        to_ycbcr420(picture, w, h, rgb8, bytes_.data());
    return bytes_;
}

std::uint64_t ConstantRate::frames_started_before(std::uint64_t ms) const {
    // Adding 999 rounds up: 40 ms at 30 fps give 2199 / 1000 = 2, the frames at 0 and 33.3 ms.
    return (ms * fps_ + 999) / 1000;
}

// Four delays of 20 ms at 30 fps bring the total to 1, 2, 2 and 3 frames, so the calls return 1,
// 1, 0 and 1.
std::uint64_t ConstantRate::frames_showing(std::uint16_t delay_ms) {
    const std::uint64_t first = frames_started_before(elapsed_ms_);
    elapsed_ms_ += delay_ms;
    return frames_started_before(elapsed_ms_) - first;
}

}  // namespace capture

/*
 * Works out the block each pixel becomes, and makes the enlarged picture row by row in a buffer
 * that the constructor sizes once.
 */
#include "capture/picture_scale.h"

#include <algorithm>
#include <cstddef>

namespace capture {

PixelScale pixel_scale(std::optional<int> scale, bool aspect, int default_scale) {
    const int n = scale.value_or(aspect ? 1 : default_scale);
    // --scale 2 with --aspect gives blocks of 10 x 12.
    return aspect ? PixelScale{5 * n, 6 * n} : PixelScale{n, n};
}

Enlarger::Enlarger(int width, int height, PixelScale scale, std::optional<Crop> crop)
    : stride_(width), crop_(crop.value_or(Crop{0, 0, width, height})), scale_(scale) {
    // A crop needs the buffer even at 1 x 1: its rows lie stride_ apart in the picture but must
    // follow one another in the result.
    if (scale.x != 1 || scale.y != 1 || crop)
        enlarged_.resize(static_cast<std::size_t>(this->width()) * static_cast<std::size_t>(this->height()));
}

const std::uint8_t* Enlarger::enlarge(const std::uint8_t* picture) {
    // An empty buffer means there is nothing to change. Otherwise the result is the buffer itself,
    // which the next call overwrites.
    if (enlarged_.empty()) return picture;
    const std::size_t out_width = static_cast<std::size_t>(width());
    std::uint8_t* out = enlarged_.data();
    for (int y = crop_.y; y < crop_.y + crop_.height; ++y) {
        std::uint8_t* first_row = out;
        const std::uint8_t* row =
            picture + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) + crop_.x;
        for (int x = 0; x < crop_.width; ++x) out = std::fill_n(out, scale_.x, row[x]);
        for (int copy = 1; copy < scale_.y; ++copy) out = std::copy_n(first_row, out_width, out);
    }
    return enlarged_.data();
}

}  // namespace capture

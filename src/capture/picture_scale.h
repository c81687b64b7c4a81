// Whole-pixel enlargement of palette pictures: every index becomes a block
// of x by y copies, so a scaled picture keeps the exact indices.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

struct PixelScale {
    int x = 1;
    int y = 1;
};

// The pixel's block for --scale and --aspect: scale x scale, or with
// --aspect 5 scale x 6 scale (320 x 200 at 5 x 6 is 1600 x 1200, the 4:3 a
// monitor showed). Without --scale, default_scale, which --aspect makes 1.
PixelScale pixel_scale(std::optional<int> scale, bool aspect, int default_scale);

// A rectangle of a picture (--crop), in its pixels.
struct Crop {
    int x = 0, y = 0, width = 0, height = 0;
};

// An enlarged copy of a width x height picture, or of the crop of it, kept
// for reuse from frame to frame.
class Enlarger {
public:
    Enlarger(int width, int height, PixelScale scale, std::optional<Crop> crop = std::nullopt);
    int width() const { return crop_.width * scale_.x; }
    int height() const { return crop_.height * scale_.y; }
    // The enlarged picture; the picture itself when the scale is 1 x 1 and
    // nothing is cropped.
    const std::uint8_t* enlarge(const std::uint8_t* picture);

private:
    int stride_;  // the whole picture's width
    Crop crop_;
    PixelScale scale_;
    std::vector<std::uint8_t> enlarged_;
};

}  // namespace capture

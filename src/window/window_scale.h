// Where the 320 x 200 picture goes in a window, and its enlargement drawn by
// the program itself into 32-bit pixels.
//
// The picture is shown at 4:3 (each pixel 1.2 times as tall as wide), centred
// between black borders. Smooth scaling is two steps in one pass: the picture
// enlarged by whole pixels (nearest) to at least the shown size on each axis,
// then scaled linearly, pixel centres to pixel centres, down to the shown
// size. Each output column and row takes one picture pixel, or a blend of two
// neighbours where an edge of the enlarged pixels falls inside it, so every
// pixel keeps crisp edges and the same size to within one screen pixel.
// Pixel-perfect shows whole pixels only: blocks of a x b screen pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace vornikalo::platform::window_scale {

constexpr int SOURCE_WIDTH = 320;
constexpr int SOURCE_HEIGHT = 200;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle that fits in width x height, centred.
Rect fitted_rect(int width, int height);

// A picture pixel's size in whole screen pixels, across and down.
struct Block {
    int across = 1, down = 1;
    friend bool operator==(const Block&, const Block&) = default;
};

// The block for pixel-perfect showing: among the blocks whose picture fits
// (320 a x 200 b), the one whose b / a is nearest to 6 / 5, the larger of
// equally near ones. 5 x 6 where it fits, 4 x 5 at 1920 x 1080, 3 x 3 at
// 960 x 720, down to 1 x 1; nothing when not even 320 x 200 fits.
bool pixel_perfect_block(int width, int height, Block& block);

// Where the picture goes: pixel-perfect blocks centred when asked for and one
// fits, else the fitted 4:3 rectangle.
Rect shown_rect(int width, int height, bool pixel_perfect);

// The least whole factor that enlarges source pixels to at least shown.
int whole_factor(int source, int shown);

// One output column or row: the picture pixel it shows, and the weight out of
// 256 of the next picture pixel blended into it (0: the pixel alone).
struct Tap {
    std::uint16_t index = 0;
    std::uint16_t weight = 0;
    friend bool operator==(const Tap&, const Tap&) = default;
};

// The taps of shown output pixels for source picture pixels: enlarged by
// whole_factor(source, shown), then scaled linearly to shown.
std::vector<Tap> make_taps(int source, int shown);

// a + (b - a) * weight / 256 in each of the four bytes, rounded down.
constexpr std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t odd = (((a & 0xff00ffu) * keep + (b & 0xff00ffu) * weight) >> 8) & 0xff00ffu;
    const std::uint32_t even = ((a >> 8 & 0xff00ffu) * keep + (b >> 8 & 0xff00ffu) * weight) & 0xff00ff00u;
    return odd | even;
}

// Draws pictures of 32-bit pixels into a surface of one size. Any pixel
// format with four 8-bit bytes works: each byte is scaled on its own.
class Scaler {
public:
    // For a surface of width x height: where the picture goes and its taps.
    // Allocates; drawing does not.
    void fit(int width, int height, bool pixel_perfect);

    const Rect& shown() const { return shown_; }

    // Draws a 320 x 200 picture into its rectangle of the surface (pitch in
    // bytes); the pixels around it are left as they are.
    void draw(const std::uint32_t* picture, void* surface, int pitch);

private:
    const std::uint32_t* scaled_row(const std::uint32_t* picture, int row);

    Rect shown_;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    // Picture rows scaled across, row r in slot r % 2: an output row reads
    // rows r and r + 1 at most, and r only grows down the picture.
    std::vector<std::uint32_t> scaled_;
    int scaled_rows_[2] = {-1, -1};
};

}  // namespace vornikalo::platform::window_scale

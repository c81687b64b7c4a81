/*
 * Turns a window size into a rectangle for the picture and into taps, then draws with them.
 * Scaler::fit does the work that depends on the size; Scaler::draw walks the row taps, has
 * scaled_row stretch the one or two picture rows a tap needs, and blends them. So fit comes before
 * draw, and again when the surface changes size, as draw takes the stored rectangle without
 * checking it against the surface.
 */
#include "window/window_scale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vornikalo::platform::window_scale {

namespace {

constexpr int ASPECT_X = 4;
constexpr int ASPECT_Y = 3;

// How far b / a is from 6 / 5, times 5a: compared across blocks by cross
// multiplication, so no division rounds.
int ratio_distance(const Block& block) { return std::abs(5 * block.down - 6 * block.across); }

bool nearer(const Block& candidate, const Block& best) {
    const long long c = static_cast<long long>(ratio_distance(candidate)) * best.across;
    // Both sides are multiplied by the other block's width, in 64 bits. On a tie the larger area
    // wins: 3 x 3 against 1 x 1 gives 3 * 1 and 1 * 3, so 3 x 3 is taken.
    const long long b = static_cast<long long>(ratio_distance(best)) * candidate.across;
    if (c != b) return c < b;
    return candidate.across * candidate.down > best.across * best.down;
}

}  // namespace

Rect fitted_rect(int width, int height) {
    int w = width;
    int h = width * ASPECT_Y / ASPECT_X;
    // Full width is tried first, and full height where that is too tall: 1920 x 1080 would need
    // 1440 rows, so it becomes 1440 x 1080 with x = 240.
    if (h > height) {
        h = height;
        w = height * ASPECT_X / ASPECT_Y;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

bool pixel_perfect_block(int width, int height, Block& block) {
    const int most_across = width / SOURCE_WIDTH;
    const int most_down = height / SOURCE_HEIGHT;
    if (most_across < 1 || most_down < 1) return false;
    Block best{1, 1};
    for (int across = 1; across <= most_across; ++across)
        for (int down = 1; down <= most_down; ++down)
            if (nearer({across, down}, best)) best = {across, down};
    block = best;
    return true;
}

Rect shown_rect(int width, int height, bool pixel_perfect) {
    Block block;
    if (pixel_perfect && pixel_perfect_block(width, height, block)) {
        const int w = SOURCE_WIDTH * block.across;
        const int h = SOURCE_HEIGHT * block.down;
        return {(width - w) / 2, (height - h) / 2, w, h};
    }
    return fitted_rect(width, height);
}

int whole_factor(int source, int shown) { return std::max(1, (shown + source - 1) / source); }

std::vector<Tap> make_taps(int source, int shown) {
    const int factor = whole_factor(source, shown);
    const long long enlarged = static_cast<long long>(source) * factor;
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(0, shown)));
    for (int i = 0; i < shown; ++i) {
        // The output pixel's centre in enlarged pixels, less a half, in
        // 256ths: the enlarged pixel at or left of it and the fraction towards
        // the next. Never negative, as enlarged >= shown.
        const long long position = ((2LL * i + 1) * enlarged - shown) * 256 / (2LL * shown);
        const long long pixel = position >> 8;
        Tap& tap = taps[static_cast<std::size_t>(i)];
        // The last enlarged pixel has no neighbour to the right or below. Weight 0 keeps the
        // drawing from reading index + 1 past the picture.
        if (pixel >= enlarged - 1) {
            tap = {static_cast<std::uint16_t>(source - 1), 0};
            continue;
        }
        const long long first = pixel / factor;
        const long long second = (pixel + 1) / factor;
        tap.index = static_cast<std::uint16_t>(first);
        // Two enlarged pixels cut from the same picture pixel need no blend. For 200 rows shown as
        // 1080 the factor is 6: output row 4 lies within picture row 0, while row 5 has position
        // 1436, between enlarged rows 5 and 6, so it blends rows 0 and 1 with weight 156.
        tap.weight = first == second ? 0 : static_cast<std::uint16_t>(position & 255);
    }
    return taps;
}

void Scaler::fit(int width, int height, bool pixel_perfect) {
    shown_ = shown_rect(width, height, pixel_perfect);
    // A window one pixel high gives a width of 1 and a height of 0; the whole rectangle is emptied
    // then, so there are no taps and draw writes nothing.
    if (shown_.w <= 0 || shown_.h <= 0) shown_ = {};
    columns_ = make_taps(SOURCE_WIDTH, shown_.w);
    rows_ = make_taps(SOURCE_HEIGHT, shown_.h);
    scaled_.assign(2 * static_cast<std::size_t>(shown_.w), 0);
    scaled_rows_[0] = scaled_rows_[1] = -1;
}

const std::uint32_t* Scaler::scaled_row(const std::uint32_t* picture, int row) {
    std::uint32_t* out = scaled_.data() + static_cast<std::size_t>(row % 2) * shown_.w;
    if (scaled_rows_[row % 2] == row) return out;
    scaled_rows_[row % 2] = row;
    const std::uint32_t* in = picture + static_cast<std::size_t>(row) * SOURCE_WIDTH;
    const Tap* tap = columns_.data();
    for (int x = 0; x < shown_.w; ++x, ++tap) {
        const std::uint32_t pixel = in[tap->index];
        out[x] = tap->weight == 0 ? pixel : blend(pixel, in[tap->index + 1], tap->weight);
    }
    return out;
}

void Scaler::draw(const std::uint32_t* picture, void* surface, int pitch) {
    // A new picture: the rows scaled for the last one are stale.
    scaled_rows_[0] = scaled_rows_[1] = -1;
    auto* base = static_cast<std::uint8_t*>(surface) + static_cast<std::ptrdiff_t>(shown_.y) * pitch +
                 static_cast<std::ptrdiff_t>(shown_.x) * 4;
    const std::size_t row_bytes = static_cast<std::size_t>(shown_.w) * 4;
    for (int y = 0; y < shown_.h; ++y) {
        const Tap tap = rows_[static_cast<std::size_t>(y)];
        auto* out = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * pitch);
        const std::uint32_t* upper = scaled_row(picture, tap.index);
        if (tap.weight == 0) {
            std::memcpy(out, upper, row_bytes);
            continue;
        }
        // Neighbouring rows differ in parity, so this fills the other slot and upper stays valid.
        const std::uint32_t* lower = scaled_row(picture, tap.index + 1);
        for (int x = 0; x < shown_.w; ++x) out[x] = blend(upper[x], lower[x], tap.weight);
    }
}

}  // namespace vornikalo::platform::window_scale

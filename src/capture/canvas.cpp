/*
 * Draws rectangles, lines and small text into a canvas of palette indices, one byte per pixel,
 * then enlarges it or writes it as a PNG. The drawing methods limit themselves to the canvas, so
 * callers may pass shapes that lie partly or wholly outside. Colours stay plain indices
 * throughout; a palette is needed only when the file is written.
 */
#include "capture/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "capture/picture_scale.h"
#include "capture/png_writer.h"

namespace capture {

namespace {

// A glyph: seven rows of five columns, '#' drawn.
struct LabelGlyph {
    // Letters are listed in upper case only; glyph_of folds lower case before it searches.
    char code;
    std::array<const char*, LABEL_HEIGHT> rows;
};

// clang-format off
constexpr LabelGlyph LABEL_GLYPHS[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".....", "..#.."}},
    {',', {".....", ".....", ".....", ".....", ".....", "..#..", ".#..."}},
    {':', {".....", "..#..", ".....", ".....", ".....", "..#..", "....."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'\'', {"..#..", "..#..", ".....", ".....", ".....", ".....", "....."}},
};
// clang-format on

const LabelGlyph* glyph_of(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const LabelGlyph& g : LABEL_GLYPHS)
        if (g.code == c) return &g;
    // A space ends up here too, and label leaves a gap for it.
    return nullptr;
}

}  // namespace

int label_width(std::string_view text) {
    // Every character takes a full advance, drawn or not, and the blank column after the last one
    // is left off. Bytes are counted, so a multi-byte UTF-8 character is as wide as several
    // letters.
    return text.empty() ? 0 : static_cast<int>(text.size()) * LABEL_ADVANCE - 1;
}

// Widening w before the multiplication keeps the size from overflowing int.
Canvas::Canvas(int w, int h, std::uint8_t colour)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, colour) {}

void Canvas::fill(int x, int y, int w, int h, std::uint8_t colour) {
    // The ranges are half open: x = -3 with w = 10 fills columns 0 to 6. Where nothing overlaps,
    // or a size is zero or negative, the end is not past the start and the loops do nothing.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
    for (int row = y0; row < y1; ++row)
        for (int column = x0; column < x1; ++column) at(column, row) = colour;
}

void Canvas::line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                  std::uint8_t colour, bool dashed) {
    // Clipped first (Liang-Barsky), so that far ends cost nothing.
    const double dx = static_cast<double>(x1 - x0), dy = static_cast<double>(y1 - y0);
    // The visible part of the line runs from t0 to t1, where 0 is the first end and 1 the second.
    double t0 = 0, t1 = 1;
    // Each call handles one edge as the condition p * t <= q. A negative p means the line enters
    // there and raises t0; a positive p means it leaves and lowers t1. For x from -100 to 100 the
    // left edge gives p = -200, q = -100, so t0 becomes 0.5 and the line starts at x = 0.
    const auto clip = [&](double p, double q) {
        // The line runs parallel to this edge: it is wholly inside or wholly outside, and dividing
        // by p is impossible.
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        // Once t0 passes t1 no part is visible, and the caller stops without drawing.
        return t0 <= t1;
    };
    const double left = static_cast<double>(x0), top = static_cast<double>(y0);
    if (!clip(-dx, left) || !clip(dx, width - 1 - left) || !clip(-dy, top) || !clip(dy, height - 1 - top))
        return;
    // Narrowing to int waits until after clipping, since the original ends are 64-bit and may lie
    // far away.
    const auto start_x = static_cast<int>(std::lround(left + t0 * dx));
    const auto start_y = static_cast<int>(std::lround(top + t0 * dy));
    const auto end_x = static_cast<int>(std::lround(left + t1 * dx));
    const auto end_y = static_cast<int>(std::lround(top + t1 * dy));

    // Bresenham's walk from the start to the end.
    const int step_x = start_x < end_x ? 1 : -1, step_y = start_y < end_y ? 1 : -1;
    // run_y is kept negative so that one error term serves both axes. From (0, 0) to (4, 2) the
    // error starts at 4 - 2 = 2, and the walk visits (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    const int run_x = std::abs(end_x - start_x), run_y = -std::abs(end_y - start_y);
    int error = run_x + run_y;
    for (int x = start_x, y = start_y, i = 0;; ++i) {
        // Dashes are counted in steps from the clipped start, DASH pixels on and DASH off, so the
        // pattern shifts when clipping moves that start.
        if (!dashed || (i / DASH) % 2 == 0) at(x, y) = colour;
        // Testing after drawing includes the end pixel, and a line of zero length still gives one
        // dot.
        if (x == end_x && y == end_y) break;
        // Taken once for both tests, so that the change made for x does not affect the decision
        // for y; when both pass, the step is diagonal.
        const int twice = 2 * error;
        if (twice >= run_y) {
            error += run_y;
            x += step_x;
        }
        if (twice <= run_x) {
            error += run_x;
            y += step_y;
        }
    }
}

// Returns where the next character would go, so that text can be continued from there. For text
// that is not empty this is one column beyond label_width, as the last gap is included.
int Canvas::label(int x, int y, std::string_view text, std::uint8_t colour) {
    for (const char c : text) {
        if (const LabelGlyph* g = glyph_of(c))
            for (int row = 0; row < LABEL_HEIGHT; ++row)
                for (int column = 0; column < 5; ++column)
                    if (g->rows[row][column] == '#' && x + column >= 0 && x + column < width && y + row >= 0 &&
                        y + row < height)
                        at(x + column, y + row) = colour;
        // Characters without a glyph advance as well, which keeps the result in step with
        // label_width.
        x += LABEL_ADVANCE;
    }
    return x;
}

Canvas Canvas::enlarged(int scale_x, int scale_y) const {
    Enlarger enlarger(width, height, {scale_x, scale_y});
    // The size comes from the enlarger, so that the copy below, which takes as many bytes as big
    // holds, matches the enlarged picture.
    Canvas big(enlarger.width(), enlarger.height());
    const std::uint8_t* from = enlarger.enlarge(pixels.data());
    std::copy_n(from, big.pixels.size(), big.pixels.begin());
    return big;
}

bool write_canvas(const std::string& path, const Canvas& canvas, const vornikalo::Palette6& palette,
                  std::string& error) {
    return write_palette_png(path, canvas.pixels.data(), canvas.width, canvas.height, palette, error);
}

}  // namespace capture

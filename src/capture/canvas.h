// A palette picture being drawn by the capture tool for a person to look
// at: blocks, lines (whole or dashed) and labels in a small bitmap font of
// the tool's own (5 x 7 capitals, digits and a few signs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "video/vga_palette.h"

namespace capture {

constexpr int LABEL_HEIGHT = 7;   // rows of a label's glyphs
constexpr int LABEL_ADVANCE = 6;  // columns from one glyph to the next

// The columns text takes as a label.
int label_width(std::string_view text);

struct Canvas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // palette indices, row after row

    Canvas(int w, int h, std::uint8_t colour = 0);

    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    // The w x h block from (x, y), as far as it lies in the picture.
    void fill(int x, int y, int w, int h, std::uint8_t colour);

    // Block (x, y) of a grid of scale x scale blocks.
    void fill_block(int x, int y, int scale, std::uint8_t colour) { fill(x * scale, y * scale, scale, scale, colour); }

    // The line from (x0, y0) to (x1, y1), ends included, clipped to the
    // picture; any coordinates, however far off. dashed: runs of DASH
    // pixels drawn with runs of DASH left between them.
    static constexpr int DASH = 3;
    void line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint8_t colour,
              bool dashed = false);

    // text with the top left of its first glyph at (x, y); lower case is
    // drawn as capitals and a character without a glyph as a space.
    // Returns the column after it.
    int label(int x, int y, std::string_view text, std::uint8_t colour);

    // A copy with every pixel a block of scale_x x scale_y.
    Canvas enlarged(int scale_x, int scale_y) const;
};

// Writes the canvas as an 8-bit palette PNG (see write_palette_png).
bool write_canvas(const std::string& path, const Canvas& canvas, const vornikalo::Palette6& palette,
                  std::string& error);

}  // namespace capture

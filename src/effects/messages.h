// The six scrolling messages and the proportional bitmap font they are
// written in. Glyphs are cut from FontMask at fixed rectangles, drawn from
// every second column and resampled to 26 rows, in colour 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "arith/tables.h"
#include "raster/fillers.h"
#include "video/assets.h"

namespace vornikalo {

constexpr int MESSAGE_COUNT = 6;
constexpr int GLYPH_COUNT = 66;
constexpr int GLYPH_SCREEN_ROWS = 26;
constexpr int MESSAGE_ROW = 160;
constexpr std::uint8_t TEXT_COLOUR = 1;

// A glyph's rectangle in the font image; right and bottom are exclusive.
struct GlyphRect {
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
};

// Texts in code page 437 (ä is 132), entries 1..6.
// clang-format off
inline constexpr std::string_view MessageList[MESSAGE_COUNT + 1] = {
    "",
    "Hyv\x84\x84 joulua",
    "T\x84m\x84 on RZVn uusi demo nimelt\x84 Vornikalo 99",
    "Demon on tehnyt Vekk",
    "Muita RZVlaisia ovat Karpex ja Murt",
    "Seuraavaksi ilmestyy Tarvonelliskumpio 3000 versio 22",
    "Hyv\x84\x84 joulua kaikille",
};
// clang-format on

// The font's glyph table and the scroller.
struct Messages {
    GlyphRect GlyphTable[GLYPH_COUNT + 1] = {};  // entries 1..66; entry 0 stays all zero
    std::uint8_t message_index = 0;  // 1..6, 7 once all have been shown
    std::int16_t message_x = 0;      // column of the first glyph
    std::uint8_t hold_frames = 0;
    bool message_held = false;
    std::uint8_t current_glyph = 0;  // the glyph chosen by the latest draw_glyph
};

// What the text is written into and read from.
// On Avx2Lanes and Simd128 the glyphs' rows are drawn 16 pixels at a time
// (see draw_glyph); every path draws the same pixels.
struct TextTarget {
    std::uint8_t* frame;  // the frame buffer
    const Tables& tables;
    const Images& images;
    SpanPath path = SpanPath::Scalar;
};

// Fills GlyphTable when font is 1 and enable is not 0.
void build_glyph_table(Messages& messages, std::uint8_t font, std::uint8_t enable);

// The glyph number of a character code, or 0 for a code without a glyph.
std::uint8_t glyph_number(std::uint8_t code);

void messages_reset(Messages& messages);

// Draws the current message and scrolls it.
void messages_update(Messages& messages, const TextTarget& target);

void draw_text(Messages& messages, const TextTarget& target, std::string_view text,
               std::int16_t x, std::int16_t y);

// Draws one character with its left column at x and its top row at y;
// returns the column just after it.
std::int16_t draw_glyph(Messages& messages, const TextTarget& target, std::uint8_t code,
                        std::int16_t x, std::int16_t y);

}  // namespace vornikalo

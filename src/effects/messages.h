// The six scrolling messages and the proportional bitmap font they are
// written in. Glyphs are cut from FontMask at fixed rectangles, drawn from
// every second column and resampled to 26 rows, in colour 1.
#pragma once

#include <cstdint>
#include <string_view>

namespace vornikalo {

constexpr int MESSAGE_COUNT = 6;
constexpr int GLYPH_COUNT = 66;
constexpr int GLYPH_SCREEN_ROWS = 26;
constexpr int MESSAGE_ROW = 160;
constexpr std::uint8_t TEXT_COLOUR = 1;

// A glyph's rectangle in the font image; right and bottom are exclusive.
struct GlyphRect {
    std::int16_t left, top, right, bottom;
};

// Entries 1..66; entry 0 stays all zero.
extern GlyphRect GlyphTable[GLYPH_COUNT + 1];

// Texts in code page 437 (ä is 132), entries 1..6.
extern const std::string_view MessageList[MESSAGE_COUNT + 1];

// Scroller state.
extern std::uint8_t message_index;  // 1..6, 7 once all have been shown
extern std::int16_t message_x;      // column of the first glyph
extern std::uint8_t hold_frames;
extern bool message_held;

// The glyph chosen by the latest draw_glyph; kept between calls.
extern std::uint8_t current_glyph;

// Fills GlyphTable when font is 1 and enable is not 0.
void build_glyph_table(std::uint8_t font, std::uint8_t enable);

// The glyph number of a character code, or 0 for a code without a glyph.
std::uint8_t glyph_number(std::uint8_t code);

void messages_reset();
void messages_update();
void draw_text(std::string_view text, std::int16_t x, std::int16_t y);

// Draws one character with its left column at x and its top row at y;
// returns the column just after it.
std::int16_t draw_glyph(std::uint8_t code, std::int16_t x, std::int16_t y);

}  // namespace vornikalo

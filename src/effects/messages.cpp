#include "effects/messages.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "arith/fixed_point.h"

namespace vornikalo {

namespace {

constexpr std::int16_t SCROLL_STEP = 10;
constexpr std::int16_t ENTRY_COLUMN = 320;
constexpr std::int16_t FIRST_HOLD_COLUMN = 80;
constexpr std::int16_t LAST_HOLD_COLUMN = 50;
constexpr std::uint8_t FIRST_HOLD_FRAMES = 20;
constexpr int SPACE_ADVANCE = 20;
constexpr int COLUMNS_PER_CHARACTER = 15;  // a message has left once this far out

// clang-format off
constexpr GlyphRect FONT_RECTANGLES[GLYPH_COUNT] = {
    {0, 0, 28, 25}, {29, 1, 53, 25}, {55, 1, 79, 26}, {80, 1, 107, 25}, {108, 1, 132, 25},
    {134, 1, 156, 25}, {157, 1, 183, 26}, {184, 1, 212, 25}, {214, 1, 228, 25},
    {230, 1, 249, 33}, {250, 1, 277, 25}, {278, 1, 301, 25}, {302, 1, 335, 25},
    {336, 1, 362, 25}, {363, 1, 390, 26}, {391, 1, 415, 25}, {416, 1, 443, 32},
    {444, 1, 469, 25}, {470, 1, 490, 26}, {491, 1, 515, 25}, {517, 1, 544, 26},
    {544, 1, 571, 26}, {572, 1, 609, 25}, {610, 1, 636, 25}, {638, 1, 662, 25},
    {664, 1, 684, 25},                                          // A..Z
    {684, 0, 712, 25}, {712, 0, 740, 26},                       // Ä Ö
    {0, 35, 18, 61}, {19, 35, 41, 61}, {41, 35, 58, 61}, {58, 35, 80, 61}, {81, 35, 98, 61},
    {98, 35, 114, 61}, {115, 35, 132, 68}, {133, 35, 154, 61}, {155, 35, 167, 61},
    {167, 35, 181, 68}, {181, 35, 204, 61}, {204, 35, 216, 61}, {217, 35, 247, 61},
    {248, 35, 270, 61}, {271, 35, 291, 62}, {291, 35, 314, 68}, {314, 35, 336, 68},
    {336, 35, 354, 61}, {354, 35, 370, 61}, {371, 35, 387, 61}, {387, 35, 410, 61},
    {411, 35, 432, 61}, {433, 35, 464, 61}, {464, 35, 487, 61}, {487, 35, 507, 68},
    {508, 35, 525, 61},                                         // a..z
    {525, 35, 545, 61}, {545, 35, 565, 61},                     // ä ö
    {0, 71, 20, 95}, {21, 71, 39, 95}, {40, 71, 60, 95}, {61, 71, 79, 95}, {79, 71, 101, 95},
    {101, 71, 120, 95}, {120, 71, 139, 95}, {140, 71, 160, 95}, {160, 71, 180, 95},
    {180, 71, 199, 95},                                         // 0..9
};
// clang-format on

std::uint8_t font_mask_at(const Images& images, std::int64_t position) {
    return static_cast<std::uint64_t>(position) < FONT_MASK_BYTES ? images.FontMask[position] : 0;
}

// Row r of the font image starts at 742 r, the product that MulTable's row
// 742 holds for it; computed directly, it is the same number.
constexpr std::int64_t font_row_offset(std::int64_t row) { return row * FONT_MASK_STRIDE; }

// Draws the ink of the font positions start, start + 2, ... (count of them)
// at out. With InMask every position is known to lie in the font image.
// Every pixel is stored, its old value where there is no ink: the ink
// follows the glyph's shape, so a branch on it would be mispredicted often.
template <bool InMask>
void plot_glyph_row(const Images& images, std::uint8_t* out, std::int64_t start, int count) {
    for (int i = 0; i < count; ++i) {
        const std::int64_t position = start + 2 * i;
        const bool ink = (InMask ? images.FontMask[position] : font_mask_at(images, position)) != 0;
        const auto keep = static_cast<std::uint8_t>(ink ? 0x00 : 0xFF);
        out[i] = static_cast<std::uint8_t>((out[i] & keep) | (TEXT_COLOUR & ~keep));
    }
}

// A glyph's rows 16 pixels at a time, where the build has 16-byte vectors:
// on x86-64 (SSE within the AVX2 path, Avx2Lanes) and in WebAssembly with
// SIMD (Simd128). Each form gives the same four operations; one row plotter
// below uses them.
#if defined(__x86_64__)
#define VORNIKALO_GLYPH_VECTORS __attribute__((target("avx2")))
using Sixteen = __m128i;
constexpr SpanPath GLYPH_VECTOR_PATH = SpanPath::Avx2Lanes;

// The ink of 16 font positions two apart from font (32 bytes, all in the
// font image) drawn over old where in_row is set: the even bytes packed,
// compared with 0, and selected by whole-byte masks (no blendv, which GCC 12
// folds wrongly where char is unsigned).
VORNIKALO_GLYPH_VECTORS inline Sixteen glyph_sixteen(const std::uint8_t* font, Sixteen old, Sixteen in_row) {
    const __m256i pairs = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(font)),
                                           _mm256_set1_epi16(0x00FF));
    const __m128i texels = _mm_packus_epi16(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    const __m128i ink = _mm_andnot_si128(_mm_cmpeq_epi8(texels, _mm_setzero_si128()), in_row);
    return _mm_or_si128(_mm_and_si128(ink, _mm_set1_epi8(static_cast<char>(TEXT_COLOUR))),
                        _mm_andnot_si128(ink, old));
}

VORNIKALO_GLYPH_VECTORS inline Sixteen load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

VORNIKALO_GLYPH_VECTORS inline void store16(std::uint8_t* p, Sixteen bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
}

// All ones in the bytes whose lane lies strictly between after and before.
VORNIKALO_GLYPH_VECTORS inline Sixteen lanes_between(int after, int before) {
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_and_si128(_mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(after))),
                         _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(before)), lane));
}
#elif defined(__wasm_simd128__)
#define VORNIKALO_GLYPH_VECTORS
using Sixteen = v128_t;
constexpr SpanPath GLYPH_VECTOR_PATH = SpanPath::Simd128;

// The ink of 16 font positions two apart from font drawn over old where
// in_row is set: the even bytes of the 32 by a shuffle, a bit select.
inline Sixteen glyph_sixteen(const std::uint8_t* font, Sixteen old, Sixteen in_row) {
    const v128_t texels = wasm_i8x16_shuffle(wasm_v128_load(font), wasm_v128_load(font + 16), 0, 2, 4, 6, 8, 10,
                                             12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const v128_t ink = wasm_v128_andnot(in_row, wasm_i8x16_eq(texels, wasm_i8x16_splat(0)));
    return wasm_v128_bitselect(wasm_u8x16_splat(TEXT_COLOUR), old, ink);
}

inline Sixteen load16(const std::uint8_t* p) { return wasm_v128_load(p); }

inline void store16(std::uint8_t* p, Sixteen bytes) { wasm_v128_store(p, bytes); }

// All ones in the bytes whose lane lies strictly between after and before.
inline Sixteen lanes_between(int after, int before) {
    const v128_t lane = wasm_i8x16_make(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return wasm_v128_and(wasm_i8x16_gt(lane, wasm_i8x16_splat(static_cast<std::int8_t>(after))),
                         wasm_i8x16_gt(wasm_i8x16_splat(static_cast<std::int8_t>(before)), lane));
}
#endif

#if defined(VORNIKALO_GLYPH_VECTORS)
// plot_glyph_row of count pixels from screen column column (1..319, the
// row's last pixel at most at 319) 16 at a time, when every font byte the
// 32-byte reads take lies in the font image; false, drawing nothing, when
// not. A row of 16 pixels or more is drawn in sixteens from its first pixel
// and its last sixteen, whose old pixels are read before any is written (the
// overlapped pixels get the same value twice). A shorter row is one
// read-blend-write of the 16 bytes from its first pixel, or of the 16 ending
// at column 319: the bytes beside it are stored with the values just read,
// within columns 1..319 of its row.
VORNIKALO_GLYPH_VECTORS bool plot_glyph_row_sixteens(const Images& images, std::uint8_t* row, int column,
                                                     std::int64_t start, int count) {
    constexpr int LANES = 16;
    const auto font_holds = [](std::int64_t first, std::int64_t last) {
        return first >= 0 && last < static_cast<std::int64_t>(FONT_MASK_BYTES);
    };
    if (count < LANES) {
        const int window = std::min(column, SCREEN_WIDTH - LANES);
        const int lane0 = window - column;  // the pixel of lane 0, -15..0
        const std::int64_t from = start + 2 * lane0;
        if (!font_holds(from, from + 2 * LANES - 1)) return false;
        const Sixteen in_row = lanes_between(-lane0 - 1, count - lane0);
        store16(row + window, glyph_sixteen(images.FontMask + from, load16(row + window), in_row));
        return true;
    }
    if (!font_holds(start, start + 2 * (count - LANES) + 2 * LANES - 1)) return false;
    std::uint8_t* const out = row + column;
    const int last = count - LANES;
    const Sixteen every = lanes_between(-1, LANES);
    const Sixteen last_old = load16(out + last);
    for (int i = 0; i < last; i += LANES)
        store16(out + i, glyph_sixteen(images.FontMask + start + 2 * i, load16(out + i), every));
    store16(out + last, glyph_sixteen(images.FontMask + start + 2 * last, last_old, every));
    return true;
}
#endif

}  // namespace

void build_glyph_table(Messages& messages, std::uint8_t font, std::uint8_t enable) {
    if (font != 1 || enable == 0) return;
    for (int g = 1; g <= GLYPH_COUNT; ++g) messages.GlyphTable[g] = FONT_RECTANGLES[g - 1];
}

std::uint8_t glyph_number(std::uint8_t code) {
    if (code >= 'A' && code <= 'Z') return static_cast<std::uint8_t>(code - 64);
    if (code == 142) return 27;  // Ä
    if (code == 153) return 28;  // Ö
    if (code >= 'a' && code <= 'z') return static_cast<std::uint8_t>(code - 97 + 29);
    if (code == 132) return 55;  // ä
    if (code == 148) return 56;  // ö
    if (code >= '0' && code <= '9') return static_cast<std::uint8_t>(code - 48 + 57);
    return 0;
}

void messages_reset(Messages& messages) {
    messages.message_index = 1;
    messages.message_x = ENTRY_COLUMN;
    messages.hold_frames = 0;
    messages.message_held = false;
}

void messages_update(Messages& m, const TextTarget& target) {
    if (m.message_index > MESSAGE_COUNT) return;
    const std::string_view text = MessageList[m.message_index];
    draw_text(m, target, text, m.message_x, MESSAGE_ROW);
    if (m.message_held) {
        ++m.hold_frames;
        if (m.hold_frames == FIRST_HOLD_FRAMES && m.message_index == 1) {
            m.hold_frames = 0;
            m.message_held = false;
        }
    }
    if (!m.message_held) m.message_x = static_cast<std::int16_t>(m.message_x - SCROLL_STEP);
    if (m.message_x == FIRST_HOLD_COLUMN && m.message_index == 1) m.message_held = true;
    if (m.message_x == LAST_HOLD_COLUMN && m.message_index == MESSAGE_COUNT) m.message_held = true;
    if (m.message_x < -COLUMNS_PER_CHARACTER * static_cast<int>(text.size())) {
        ++m.message_index;
        m.message_held = false;
        m.message_x = ENTRY_COLUMN;
    }
}

void draw_text(Messages& messages, const TextTarget& target, std::string_view text,
               std::int16_t x, std::int16_t y) {
    int cursor = x;
    for (const char c : text) {
        if (c == ' ')
            cursor += SPACE_ADVANCE;
        else
            cursor = draw_glyph(messages, target, static_cast<std::uint8_t>(c),
                                static_cast<std::int16_t>(cursor), y);
        if (cursor >= SCREEN_WIDTH) return;
    }
}

std::int16_t draw_glyph(Messages& messages, const TextTarget& target, std::uint8_t code,
                        std::int16_t x, std::int16_t y) {
    if (const std::uint8_t g = glyph_number(code); g != 0) messages.current_glyph = g;
    const GlyphRect& r = messages.GlyphTable[messages.current_glyph];
    const std::uint8_t h = low_byte(r.bottom - r.top);
    const std::int32_t dv = h * target.tables.RecipTable16[25];  // 16.16: about h / 25 font rows a row

    // Every row walks the same columns: from the glyph's left edge in steps
    // of two, at least one, until its right edge or the screen's. Of these,
    // columns first .. last - 1 land on screen columns 1..319.
    int columns = 0;
    do ++columns;
    while (r.left + 2 * columns < r.right && x + columns < SCREEN_WIDTH);
    const int first = std::max(0, 1 - x);
    const int last = std::min(columns, SCREEN_WIDTH - x);

    bool walked = false;
    std::int32_t v = 0;
    for (int sy = y; sy <= y + GLYPH_SCREEN_ROWS - 1 && sy < SCREEN_HEIGHT; ++sy, v += dv) {
        walked = true;
        if (sy < 0) continue;
        if (last <= first) continue;
        const std::int64_t start = font_row_offset(r.top + (v >> 16)) + r.left + 2 * first;
        const std::int64_t end = start + 2 * (last - 1 - first);
        std::uint8_t* const row = target.frame + target.tables.RowOffsets[sy];
        std::uint8_t* const out = row + (x + first);
#if defined(VORNIKALO_GLYPH_VECTORS)
        if (target.path == GLYPH_VECTOR_PATH &&
            plot_glyph_row_sixteens(target.images, row, x + first, start, last - first))
            continue;
#endif
        if (start >= 0 && end < static_cast<std::int64_t>(FONT_MASK_BYTES))
            plot_glyph_row<true>(target.images, out, start, last - first);
        else
            plot_glyph_row<false>(target.images, out, start, last - first);
    }
    return static_cast<std::int16_t>(walked ? x + columns : x);
}

}  // namespace vornikalo

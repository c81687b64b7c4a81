// Lookup tables built once at start-up, while the text notice shows, so that
// the frame loop evaluates no sine or cosine and takes its products and
// reciprocals from memory. Constant after build_lookup_tables.
#pragma once

#include <cstdint>

namespace vornikalo {

constexpr int SCREEN_ROWS = 200;
constexpr int ANGLE_STEPS = 256;        // one full turn
constexpr int RECIP_TABLE_LAST = 4096;  // last entry of both reciprocal tables
constexpr int MUL_TABLE_LAST_LEFT = 3072;
constexpr int MUL_TABLE_LAST_RIGHT = 256;

// Offset of row y in the frame buffer: 320 y.
extern std::int32_t RowOffsets[SCREEN_ROWS];

// round(256 sin(a pi / 128)) and round(256 cos(a pi / 128)): 1.0 is 256.
extern std::int32_t SinTable[ANGLE_STEPS];
extern std::int32_t CosTable[ANGLE_STEPS];

// 2^24 div i for i = 1..4096; entry 0 is never used.
extern std::int32_t RecipTable[RECIP_TABLE_LAST + 1];

// (65536 div i) mod 65536 for i = 1..4096, so entry 1 holds 0; entry 0 is 0.
extern std::uint16_t RecipTable16[RECIP_TABLE_LAST + 1];

// Exact products i * j for i = 0..3072, j = 0..256. Row 742 doubles as the
// font mask's row offsets.
extern std::int32_t MulTable[MUL_TABLE_LAST_LEFT + 1][MUL_TABLE_LAST_RIGHT + 1];

// Fills every table in its fixed order, writing the four progress dots.
void build_lookup_tables();

}  // namespace vornikalo

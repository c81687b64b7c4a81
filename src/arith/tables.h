// Lookup tables built once at start-up, so that the frame loop evaluates no
// sine or cosine and takes its products and reciprocals from memory. They
// are one value, built by build_lookup_tables and read through a const
// reference by every step that needs them.
#pragma once

#include <cstdint>
#include <memory>

#include "arith/screen.h"

namespace vornikalo {

constexpr int ANGLE_STEPS = 256;        // one full turn
constexpr int RECIP_TABLE_LAST = 4096;  // last entry of both reciprocal tables
constexpr int MUL_TABLE_LAST_LEFT = 3072;
constexpr int MUL_TABLE_LAST_RIGHT = 256;

struct Tables {
    // Offset of row y in the frame buffer: 320 y.
    std::int32_t RowOffsets[SCREEN_HEIGHT];

    // round(256 sin(a pi / 128)) and round(256 cos(a pi / 128)): 1.0 is 256.
    std::int32_t SinTable[ANGLE_STEPS];
    std::int32_t CosTable[ANGLE_STEPS];

    // 2^24 div i for i = 1..4096; entry 0 is never used.
    std::int32_t RecipTable[RECIP_TABLE_LAST + 1];

    // (65536 div i) mod 65536 for i = 1..4096, so entry 1 holds 0; entry 0 is 0.
    std::uint16_t RecipTable16[RECIP_TABLE_LAST + 1];

    // Exact products i * j for i = 0..3072, j = 0..256. Row 742 doubles as
    // the font mask's row offsets.
    std::int32_t MulTable[MUL_TABLE_LAST_LEFT + 1][MUL_TABLE_LAST_RIGHT + 1];
};

// Every table, in its fixed order. About 3 MB, so it lives on the heap.
std::unique_ptr<const Tables> build_lookup_tables();

}  // namespace vornikalo

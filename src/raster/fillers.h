// Three scanline triangle fillers sharing one two-pass scheme: scan_edges
// walks the three edges row by row and records each row's leftmost and
// rightmost x with the values carried there; fill_spans then walks every row
// from left to right, interpolating in 16.16 fixed point, and plots.
//
// Only rows 1..199 and columns 1..319 are ever written.
#pragma once

#include <cstdint>

#include "arith/tables.h"
#include "video/assets.h"

namespace vornikalo {

struct ScreenPoint {
    std::int32_t x, y;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct TexCoord {
    std::int32_t u, v;
    friend bool operator==(const TexCoord&, const TexCoord&) = default;
};

constexpr int ROW_EXTENT_ROWS = 201;
constexpr std::uint8_t PLANE_COLOUR = 8;

// The row buffers shared by the fillers. Per triangle, only left_x and
// right_x of the rows top_row..bottom_row are reset; other rows, and a value
// field until its x is written, keep what an earlier triangle left, and
// nothing reads such a stale value.
struct RowExtentBuffers {
    std::int32_t left_x[ROW_EXTENT_ROWS] = {};
    std::int32_t right_x[ROW_EXTENT_ROWS] = {};
    std::uint8_t left_shade[ROW_EXTENT_ROWS] = {};
    std::uint8_t right_shade[ROW_EXTENT_ROWS] = {};
    TexCoord left_tex[ROW_EXTENT_ROWS] = {};
    TexCoord right_tex[ROW_EXTENT_ROWS] = {};
    std::int16_t top_row = 0;
    std::int16_t bottom_row = 0;
};

// Each filler records its triangle's rows in rows and plots into frame, the
// frame buffer (rows of SCREEN_WIDTH bytes at RowOffsets).

// Every pixel the interpolated shade.
void fill_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                 ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                 std::uint8_t c2, std::uint8_t c3);

// The interpolated shade where BranchMask holds BRANCH_MASK_VALUE.
void fill_masked_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                        const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                        std::uint8_t c1, std::uint8_t c2, std::uint8_t c3, TexCoord t1,
                        TexCoord t2, TexCoord t3);

// PLANE_COLOUR where PlaneTexture holds PLANE_MASK_VALUE.
void fill_masked_flat(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                      const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                      TexCoord t1, TexCoord t2, TexCoord t3);

}  // namespace vornikalo

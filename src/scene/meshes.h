// The three built-in meshes.
#pragma once

#include <array>
#include <cstdint>

#include "scene/objects.h"

namespace vornikalo {

struct MeshVertex {
    std::int16_t a, b, c;  // as stored: (x, y, z), or (x, z, y) for the trunk
};

// "oksat": an open box 300 wide, 500 high and 200 deep, without a bottom.
inline constexpr std::array<MeshVertex, 8> BranchMeshVertices{{
    {-150, 670, 100}, {-150, 170, 100}, {150, 170, 100}, {150, 670, 100},
    {-150, 670, -100}, {-150, 170, -100}, {150, 170, -100}, {150, 670, -100},
}};
inline constexpr std::array<Triangle, 10> BranchMeshTriangles{{
    {1, 2, 4}, {2, 3, 4}, {4, 7, 8}, {4, 3, 7}, {5, 6, 8},
    {6, 7, 8}, {1, 5, 2}, {5, 6, 2}, {5, 1, 4}, {4, 8, 5},
}};

// "taso": a 70 by 50 rectangle in the plane z = 0.
inline constexpr std::array<MeshVertex, 4> PlaneMeshVertices{{
    {-35, 25, 0}, {-35, -25, 0}, {35, -25, 0}, {35, 25, 0},
}};
inline constexpr std::array<Triangle, 2> PlaneMeshTriangles{{{1, 2, 3}, {3, 4, 1}}};

// "runko": a thick-walled tube along y of four rings of 16 vertices, stored
// as (x, z, y): outer ring at y = 0, outer at y = 492, inner at 0, inner at 492.
namespace trunk {

constexpr int RING = 16;
constexpr std::int16_t TOP = 492;
constexpr std::int16_t OUTER[RING][2] = {
    {38, -44}, {51, -26}, {57, -4},  {53, 17},   {41, 36},   {23, 49},   {2, 54},   {-19, 51},
    {-38, 39}, {-51, 21}, {-57, 0},  {-53, -22}, {-41, -41}, {-23, -54}, {-2, -59}, {19, -55},
};
constexpr std::int16_t INNER[RING][2] = {
    {27, -32}, {37, -19}, {40, -3},  {38, 11},   {29, 25},   {17, 34},   {1, 38},   {-14, 35},
    {-27, 27}, {-37, 14}, {-40, 0},  {-38, -16}, {-29, -29}, {-17, -39}, {-1, -43}, {14, -40},
};

constexpr std::array<MeshVertex, 4 * RING> vertices() {
    std::array<MeshVertex, 4 * RING> table{};
    for (int k = 0; k < RING; ++k) {
        table[k] = {OUTER[k][0], OUTER[k][1], 0};
        table[RING + k] = {OUTER[k][0], OUTER[k][1], TOP};
        table[2 * RING + k] = {INNER[k][0], INNER[k][1], 0};
        table[3 * RING + k] = {INNER[k][0], INNER[k][1], TOP};
    }
    return table;
}

constexpr std::array<Triangle, 8 * RING> triangles() {
    std::array<Triangle, 8 * RING> table{};
    const auto t = [](int a, int b, int c) {
        return Triangle{static_cast<std::int16_t>(a), static_cast<std::int16_t>(b),
                        static_cast<std::int16_t>(c)};
    };
    for (int k = 1; k <= RING; ++k) {
        const int next = k % RING + 1;
        const int i = 2 * (k - 1);
        table[i] = t(k, next, 16 + next);  // outer wall
        table[i + 1] = t(k, 16 + next, 16 + k);
        table[32 + i] = t(32 + k, 48 + next, 32 + next);  // inner wall
        table[32 + i + 1] = t(32 + k, 48 + k, 48 + next);
        table[64 + i] = t(k, 32 + k, 32 + next);  // end ring at y = 0
        table[64 + i + 1] = t(k, 32 + next, next);
        table[96 + i] = t(16 + k, 16 + next, 48 + next);  // end ring at the top
        table[96 + i + 1] = t(16 + k, 48 + next, 48 + k);
    }
    return table;
}

}  // namespace trunk

inline constexpr std::array<MeshVertex, 64> TrunkMeshVertices = trunk::vertices();
inline constexpr std::array<Triangle, 128> TrunkMeshTriangles = trunk::triangles();

}  // namespace vornikalo

// Face drawing: projection of camera-space vertices, rejection of triangles
// that cannot be seen, vertex shading from a light straight above, and the
// choice of filler by object name. No depth sort and no depth buffer:
// triangles are drawn in stored order, later ones over earlier ones.
#pragma once

#include <array>
#include <cstdint>

#include "raster/fillers.h"
#include "scene/fixed_point.h"

namespace vornikalo {

extern ScreenPoint ProjectionCentre;
extern std::int16_t ProjectionDistance;  // the eye sits this far behind the view plane

inline constexpr Vec16 LIGHT_VECTOR{0, 256, 0};
inline constexpr std::array<std::int32_t, 6> SHADE_THRESHOLDS{20, 40, 80, 140, 200, 220};
constexpr int SHADE_BASE_OFFSET = 3;

// Perspective projection: scale by 256 / (z + 256) through RecipTable16;
// a point behind the eye comes out mirrored through the centre.
ScreenPoint project_point(const Vec32& v);

// The shades of the three vertices of draw_triangles[t] of object n.
std::array<std::uint8_t, 3> shade_triangle(std::uint8_t n, int t);

void draw_object(std::uint8_t n);

}  // namespace vornikalo

// Face drawing: projection of camera-space vertices, rejection of triangles
// that cannot be seen, vertex shading from a light straight above, and the
// choice of filler by object name. No depth sort and no depth buffer:
// triangles are drawn in stored order, later ones over earlier ones.
#pragma once

#include <array>
#include <cstdint>

#include "arith/fixed_point.h"
#include "raster/fillers.h"
#include "scene/objects.h"

namespace vornikalo {

struct Projection {
    ScreenPoint ProjectionCentre{};
    std::int16_t ProjectionDistance = 0;  // the eye sits this far behind the view plane
};

// The values the scene set-up gives the projection.
inline constexpr ScreenPoint SCREEN_CENTRE{160, 100};
constexpr std::int16_t EYE_DISTANCE = 256;

// The rasterizer's state: the projection, the fillers' row buffers, and the
// masked fillers' span path, which the host sets at start (one its processor
// runs; see fastest_span_path).
struct Raster {
    Projection projection;
    RowExtentBuffers RowExtents;
    SpanPath span_path = SpanPath::Scalar;
};

inline constexpr Vec16 LIGHT_VECTOR{0, 256, 0};
inline constexpr std::array<std::int32_t, 6> SHADE_THRESHOLDS{20, 40, 80, 140, 200, 220};
constexpr int SHADE_BASE_OFFSET = 3;

// The perspective scale at depth z: 65536 / |z + distance| through
// RecipTable16, negative behind the eye.
inline std::int64_t projection_scale(const Projection& projection, const Tables& tables,
                                     std::int64_t z) {
    const std::int64_t w = z + projection.ProjectionDistance;
    const std::int64_t d = w == 0 ? 1 : (w < 0 ? -w : w);
    const std::int64_t f = d <= RECIP_TABLE_LAST ? tables.RecipTable16[d] : 65536 / d;
    return w < 0 ? -f : f;
}

// The screen point of (x, y) at the depth whose scale is f.
inline ScreenPoint project_scaled(const Projection& projection, std::int64_t f, std::int64_t x,
                                  std::int64_t y) {
    return {wrap_int32(projection.ProjectionCentre.x + x * f / 256),
            wrap_int32(projection.ProjectionCentre.y - y * f / 256)};
}

// Perspective projection: scale by 256 / (z + 256) through RecipTable16;
// a point behind the eye comes out mirrored through the centre.
inline ScreenPoint project_point(const Projection& projection, const Tables& tables,
                                 const Vec32& v) {
    return project_scaled(projection, projection_scale(projection, tables, v.z), v.x, v.y);
}

// The shades of the three vertices of draw_triangles[t] of the object in slot
// n, from colour ramp n.
std::array<std::uint8_t, 3> shade_triangle(const SceneObject& object, std::uint8_t n, int t);

// Projects, shades and fills the triangles of the object in slot n into frame.
void draw_object(Raster& raster, std::uint8_t* frame, SceneObject& object, std::uint8_t n,
                 const Tables& tables, const Images& images);
// The same, telling watcher of every span the fillers plot (see FillWatcher),
// each with the slot n and its triangle's number.
void draw_object(Raster& raster, std::uint8_t* frame, SceneObject& object, std::uint8_t n,
                 const Tables& tables, const Images& images, FillWatcher& watcher);

}  // namespace vornikalo

#include "raster/draw.h"

#include <algorithm>
#include <cstdlib>

#include "video/video.h"

namespace vornikalo {

namespace {

constexpr int SHADE_LEVEL_BEYOND_BAND = 6;

// The filler texture points of "oksat" and of the two faces of "taso".
constexpr TexCoord BRANCH_TEX[3] = {{0, 0}, {0, 39}, {63, 0}};
constexpr TexCoord PLANE_TEX[2][3] = {{{0, 0}, {0, 29}, {32, 29}}, {{32, 29}, {32, 0}, {0, 0}}};

bool all_of3(const ScreenPoint (&p)[3], auto test) {
    return test(p[0]) && test(p[1]) && test(p[2]);
}

bool off_screen(const ScreenPoint (&p)[3]) {
    return all_of3(p, [](ScreenPoint q) { return q.x < 0; }) ||
           all_of3(p, [](ScreenPoint q) { return q.x > SCREEN_WIDTH - 1; }) ||
           all_of3(p, [](ScreenPoint q) { return q.y < 0; }) ||
           all_of3(p, [](ScreenPoint q) { return q.y > SCREEN_HEIGHT - 1; });
}

// The fillers' calls without a watcher, on the host's span path, and with
// one (whose spans are plotted one pixel at a time).
struct Unwatched {
    SpanPath path;
    const BranchMaskBits* bits = nullptr;  // the branch mask's, on Avx2Lanes and Simd128
    void shaded(auto&&... args) const { fill_shaded(args..., path); }
    void masked_shaded(auto&&... args) const { fill_masked_shaded(args..., path, bits); }
    void masked_flat(auto&&... args) const { fill_masked_flat(args..., path); }
};

struct Watched {
    FillWatcher& watcher;
    std::uint8_t object;
    std::int16_t triangle = 0;
    void shaded(auto&&... args) const { fill_shaded(args..., watch()); }
    void masked_shaded(auto&&... args) const { fill_masked_shaded(args..., watch()); }
    void masked_flat(auto&&... args) const { fill_masked_flat(args..., watch()); }
    Watch watch() const { return {watcher, object, triangle}; }
};

}  // namespace

namespace {

// The shade of vertex v of the object in slot n, from colour ramp n.
std::uint8_t vertex_shade(const SceneObject& object, std::uint8_t n, int v) {
    const int band = ramp_first_entry(n) - 1;  // 8 (n - 1)
    const std::int32_t intensity = std::max(0, vec16_dot(LIGHT_VECTOR, object.world_normals[v]));
    const auto level = static_cast<int>(
        std::count_if(SHADE_THRESHOLDS.begin(), SHADE_THRESHOLDS.end(),
                      [intensity](std::int32_t threshold) { return intensity > threshold; }));
    // A level beyond the band would name the next ramp's first entry;
    // it takes the band's brightest entry instead.
    const int offset = std::min(level, SHADE_LEVEL_BEYOND_BAND - 1);
    return low_byte(band + SHADE_BASE_OFFSET + offset);
}

}  // namespace

std::array<std::uint8_t, 3> shade_triangle(const SceneObject& object, std::uint8_t n, int t) {
    const Triangle& triangle = object.draw_triangles[t];
    return {vertex_shade(object, n, triangle.a), vertex_shade(object, n, triangle.b),
            vertex_shade(object, n, triangle.c)};
}

namespace {

// The projections and shades of an object's vertices 1..count, each found
// once though a vertex is a corner of several triangles; a corner outside
// them (which no mesh has) is found on its own.
struct VertexValues {
    int count;
    bool shaded;
    ScreenPoint screen[MAX_VERTICES + 1];
    std::uint8_t shade[MAX_VERTICES + 1];

    VertexValues(const SceneObject& object, std::uint8_t n, bool with_shades,
                 const Projection& projection, const Tables& tables)
        : count(std::clamp<int>(object.vertex_count, 0, MAX_VERTICES)), shaded(with_shades) {
        for (int v = 1; v <= count; ++v) screen[v] = project_point(projection, tables, object.camera_vertices[v]);
        if (shaded)
            for (int v = 1; v <= count; ++v) shade[v] = vertex_shade(object, n, v);
    }

    bool holds(int v) const { return v >= 1 && v <= count; }
};

template <class Fill>
void draw_triangles(Raster& raster, std::uint8_t* frame, SceneObject& object, std::uint8_t n,
                    const Tables& tables, const Images& images, Fill fill) {
    const Projection& projection = raster.projection;
    RowExtentBuffers& rows = raster.RowExtents;
    const int count = object.triangle_count;
    std::copy_n(object.triangles + 1, std::max(count, 0), object.draw_triangles + 1);
    const std::string_view name = object.name.view();
    const bool masked_flat = name == "taso", masked_shaded = name == "oksat";
    const VertexValues vertex(object, n, !masked_flat, projection, tables);

    for (int t = 1; t <= count; ++t) {
        const Triangle& triangle = object.draw_triangles[t];
        const Vec32& a = object.camera_vertices[triangle.a];
        const Vec32& b = object.camera_vertices[triangle.b];
        const Vec32& c = object.camera_vertices[triangle.c];
        if (a.z < 1 && b.z < 1 && c.z < 1) continue;
        const bool held = vertex.holds(triangle.a) && vertex.holds(triangle.b) && vertex.holds(triangle.c);
        const ScreenPoint p[3] = {
            held ? vertex.screen[triangle.a] : project_point(projection, tables, a),
            held ? vertex.screen[triangle.b] : project_point(projection, tables, b),
            held ? vertex.screen[triangle.c] : project_point(projection, tables, c)};
        if (off_screen(p)) continue;
        if constexpr (requires { fill.triangle; }) fill.triangle = static_cast<std::int16_t>(t);
        const auto shades = [&] {
            return held && vertex.shaded
                       ? std::array{vertex.shade[triangle.a], vertex.shade[triangle.b], vertex.shade[triangle.c]}
                       : shade_triangle(object, n, t);
        };

        if (masked_shaded) {
            const auto s = shades();
            fill.masked_shaded(rows, frame, tables, images, p[0], p[1], p[2], s[0], s[1], s[2],
                               BRANCH_TEX[0], BRANCH_TEX[1], BRANCH_TEX[2]);
        } else if (masked_flat) {
            if (t > 2) continue;
            const TexCoord(&tex)[3] = PLANE_TEX[t - 1];
            fill.masked_flat(rows, frame, tables, images, p[0], p[1], p[2], tex[0], tex[1], tex[2]);
        } else {
            const auto s = shades();
            fill.shaded(rows, frame, tables, p[0], p[1], p[2], s[0], s[1], s[2]);
        }
    }
}

}  // namespace

void draw_object(Raster& raster, std::uint8_t* frame, SceneObject& object, std::uint8_t n,
                 const Tables& tables, const Images& images) {
    // The branch faces on Avx2Lanes and Simd128 read the mask's bits, made
    // once for them.
    if (reads_branch_mask_bits(raster.span_path) && object.name.view() == "oksat") {
        const BranchMaskBits bits = branch_mask_bits(images);
        draw_triangles(raster, frame, object, n, tables, images, Unwatched{raster.span_path, &bits});
    } else {
        draw_triangles(raster, frame, object, n, tables, images, Unwatched{raster.span_path});
    }
}

void draw_object(Raster& raster, std::uint8_t* frame, SceneObject& object, std::uint8_t n,
                 const Tables& tables, const Images& images, FillWatcher& watcher) {
    draw_triangles(raster, frame, object, n, tables, images, Watched{watcher, n});
}

}  // namespace vornikalo

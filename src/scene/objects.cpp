/*
 * Fills slots of the object table from the built-in meshes and derives the vertex normals from
 * them. create_object copies a mesh into its slot behind the world position, which shares the
 * vertex array at index 0. prepare_meshes reads those copies for the slots up to object_count, so
 * it has to run after the objects are created, and again for a slot filled later.
 */
#include "scene/objects.h"

#include <algorithm>
#include <span>

#include "scene/meshes.h"
#include "video/video.h"

namespace vornikalo {

namespace {

enum class StoredAxes { XYZ, XZY };

// Elements land from index 1, because triangles number their vertices from 1 and vertices[0]
// belongs to the position. With XZY the second and third stored values change places: the trunk's
// stored (38, -44, 492) becomes x 38, y 492, z -44.
void load_mesh(SceneObject& object, std::span<const MeshVertex> vertices,
               std::span<const Triangle> triangles, StoredAxes axes) {
    object.vertex_count = static_cast<std::int16_t>(vertices.size());
    object.triangle_count = static_cast<std::int16_t>(triangles.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const MeshVertex& v = vertices[i];
        object.vertices[i + 1] = axes == StoredAxes::XYZ ? Vec32{v.a, v.b, v.c}
                                                         : Vec32{v.a, v.c, v.b};
    }
    std::copy(triangles.begin(), triangles.end(), object.triangles + 1);
}

Vec16 difference16(const Vec32& a, const Vec32& b) {
    return {wrap_int16(std::int64_t{a.x} - b.x), wrap_int16(std::int64_t{a.y} - b.y),
            wrap_int16(std::int64_t{a.z} - b.z)};
}

// The additions are made in int, so they cannot overflow before wrap_int16 brings them back to 16
// bits.
void add16(Vec16& sum, const Vec16& n) {
    sum = {wrap_int16(sum.x + n.x), wrap_int16(sum.y + n.y), wrap_int16(sum.z + n.z)};
}

}  // namespace

// Text beyond 255 characters is cut off, which also keeps the length within its one byte; the
// unused tail stays zero.
ShortString make_short_string(std::string_view text) {
    ShortString s{};
    s.length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), sizeof s.text));
    std::copy_n(text.begin(), s.length, s.text);
    return s;
}

// The slot indexes the table directly, so it must lie in 1..MAX_SCENE_OBJECTS. A name that matches
// no mesh loads nothing and builds no ramp, but the slot still gets its name, position and spins.
void create_object(Scene& scene, Video& video, std::int16_t slot, std::string_view name,
                   std::int16_t x, std::int16_t y, std::int16_t z, std::uint8_t spin_x,
                   std::uint8_t spin_y, std::uint8_t spin_z, std::uint8_t red,
                   std::uint8_t green, std::uint8_t blue) {
    if (slot > scene.object_count) scene.object_count = static_cast<std::uint8_t>(slot);
    SceneObject& object = scene.SceneObjects[slot];
    object.model_matrix = rot3_identity();
    object.name = make_short_string(name);
    const std::string_view stored = object.name.view();
    const auto ramp = static_cast<std::uint8_t>(slot);
    if (stored == "oksat") {
        load_mesh(object, BranchMeshVertices, BranchMeshTriangles, StoredAxes::XYZ);
        set_colour_ramp(video, ramp, red, green, blue);
    } else if (stored == "runko") {
        load_mesh(object, TrunkMeshVertices, TrunkMeshTriangles, StoredAxes::XZY);
        set_colour_ramp(video, ramp, red, green, blue);
    } else if (stored == "taso") {
        load_mesh(object, PlaneMeshVertices, PlaneMeshTriangles, StoredAxes::XYZ);
        set_colour_ramp(video, ramp, red, green, blue);
    }
    object.vertices[0] = {x, y, z};
    object.spin_x = spin_x;
    object.spin_y = spin_y;
    object.spin_z = spin_z;
}

void prepare_meshes(Scene& scene) {
    std::uint8_t face_counts[MAX_VERTICES + 1];
    for (int slot = 1; slot <= scene.object_count; ++slot) {
        SceneObject& object = scene.SceneObjects[slot];
        for (int v = 1; v <= object.vertex_count; ++v) {
            object.vertex_normals[v] = {0, 0, 0};
            face_counts[v] = 0;
        }
        for (int f = 1; f <= object.triangle_count; ++f) {
            const Triangle& t = object.triangles[f];
            const Vec32& a = object.vertices[t.a];
            const Vec16 e1 = difference16(object.vertices[t.b], a);
            const Vec16 e2 = difference16(object.vertices[t.c], a);
            // The operand order decides which side of the face the normal points to; it has to
            // agree with the winding of the mesh triangles.
            const Vec16 n = vec16_normalize(vec16_cross(e2, e1));
            for (const std::int16_t corner : {t.a, t.b, t.c}) {
                add16(object.vertex_normals[corner], n);
                ++face_counts[corner];
            }
        }
        for (int v = 1; v <= object.vertex_count; ++v) {
            Vec16& n = object.vertex_normals[v];
            const int count = face_counts[v];
            if (count == 0) continue;  // an unused vertex keeps the zero normal
            // The mean is taken before normalising, and the division drops the fraction towards
            // zero: a sum of -7 over 2 faces gives -3.
            n = vec16_normalize({static_cast<std::int16_t>(n.x / count),
                                 static_cast<std::int16_t>(n.y / count),
                                 static_cast<std::int16_t>(n.z / count)});
        }
    }
}

}  // namespace vornikalo

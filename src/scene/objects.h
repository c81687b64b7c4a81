// The scene's object table and the built-in meshes. Each object carries its
// own copy of a mesh, its position, angles and spins, its matrices and the
// per-frame arrays that the transform fills and face drawing reads.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "arith/fixed_point.h"

namespace vornikalo {

constexpr int MAX_SCENE_OBJECTS = 5;
constexpr int MAX_VERTICES = 2048;
constexpr int MAX_TRIANGLES = 4096;

// Three 1-based vertex numbers.
struct Triangle {
    std::int16_t a, b, c;
    friend bool operator==(const Triangle&, const Triangle&) = default;
};

// A length-prefixed name of up to 255 characters.
struct ShortString {
    std::uint8_t length;
    char text[255];

    std::string_view view() const { return {text, length}; }
};

ShortString make_short_string(std::string_view text);

struct SceneObject {
    ShortString name;
    Vec32 vertices[MAX_VERTICES + 1];  // slot 0 is the position in the world
    Vec16 vertex_normals[MAX_VERTICES + 1];
    Vec16 relative_vertices[MAX_VERTICES + 1];
    Vec32 camera_vertices[MAX_VERTICES + 1];
    Vec16 world_normals[MAX_VERTICES + 1];
    Rot3 model_matrix;
    Rot3 view_matrix;
    std::int16_t vertex_count;
    Triangle triangles[MAX_TRIANGLES + 1];
    Triangle draw_triangles[MAX_TRIANGLES + 1];
    std::int16_t triangle_count;
    Angle angle_x, angle_y, angle_z;
    std::uint8_t spin_x, spin_y, spin_z;
};

struct Video;

// The object table.
struct Scene {
    std::array<SceneObject, MAX_SCENE_OBJECTS + 1> SceneObjects{};  // slots 1..MAX_SCENE_OBJECTS
    std::uint8_t object_count = 0;  // highest slot created
};

// Makes the object in slot, with its mesh chosen by name, and builds colour
// ramp number slot from (red, green, blue).
void create_object(Scene& scene, Video& video, std::int16_t slot, std::string_view name,
                   std::int16_t x, std::int16_t y, std::int16_t z, std::uint8_t spin_x,
                   std::uint8_t spin_y, std::uint8_t spin_z, std::uint8_t red,
                   std::uint8_t green, std::uint8_t blue);

// Unit vertex normals: the mean of the 16-bit face normals of each vertex.
void prepare_meshes(Scene& scene);

}  // namespace vornikalo

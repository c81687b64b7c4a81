/*
 * Steps an object's angles and carries its mesh through two rotations with a shift between them.
 * The model matrix turns the vertices about the object's own origin, the shift places them
 * relative to the camera, and the view matrix turns them into the camera's axes. Both matrices are
 * stored in the object before the vertex and normal loops read them. The mesh itself is left as it
 * is, so rounding does not build up from frame to frame.
 */
#include "scene/transform.h"

namespace vornikalo {

namespace {

// "taso" keeps its place relative to the camera: its position is an offset
// in world orientation, so the camera's position is not subtracted.
bool follows_camera(const SceneObject& object) { return object.name.view() == "taso"; }

void transform_vertices(SceneObject& object, const CameraState& camera) {
    const Vec32& position = object.vertices[0];
    const bool offset_from_camera = follows_camera(object);
    const std::int64_t shift_x = offset_from_camera ? position.x : std::int64_t{position.x} - camera.position_x;
    const std::int64_t shift_y = offset_from_camera ? position.y : std::int64_t{position.y} - camera.position_y;
    const std::int64_t shift_z = offset_from_camera ? position.z : std::int64_t{position.z} - camera.position_z;
    for (int v = 1; v <= object.vertex_count; ++v) {
        const Vec32 r = rot3_apply(object.vertices[v], object.model_matrix);
        // With position x 1000, camera x 400 and a turned x of 50 this gives 650, or 1050 for an
        // object that follows the camera.
        object.relative_vertices[v] = {wrap_int16(r.x + shift_x), wrap_int16(r.y + shift_y),
                                       wrap_int16(r.z + shift_z)};
    }
    for (int v = 1; v <= object.vertex_count; ++v)
        object.camera_vertices[v] = rot3_apply(object.relative_vertices[v], object.view_matrix);
}

// Normals are directions, so they take the model rotation without the shift.
void turn_normals(SceneObject& object) {
    for (int v = 1; v <= object.vertex_count; ++v)
        object.world_normals[v] = wrap_vec16(rot3_apply(object.vertex_normals[v], object.model_matrix));
}

}  // namespace

void update_object(SceneObject& object, const CameraState& camera, const Tables& tables) {
    object.model_matrix = rot3_identity();
    // The low byte makes a full turn wrap: 250 plus a spin of 10 gives 4.
    object.angle_x = low_byte(object.angle_x + object.spin_x);
    object.angle_y = low_byte(object.angle_y + object.spin_y);
    object.angle_z = low_byte(object.angle_z + object.spin_z);
    object.model_matrix = rot3_multiply(object.model_matrix, rot3_about_x(tables, object.angle_x));
    object.model_matrix = rot3_multiply(object.model_matrix, rot3_about_y(tables, object.angle_y));
    object.model_matrix = rot3_multiply(object.model_matrix, rot3_about_z(tables, object.angle_z));
    object.view_matrix = rot3_multiply(rot3_identity(), camera.view_matrix);
    transform_vertices(object, camera);
    turn_normals(object);
}

}  // namespace vornikalo

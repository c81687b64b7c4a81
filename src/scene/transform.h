// The per-frame turn of one object into camera space.
#pragma once

#include "camera/camera.h"
#include "scene/objects.h"

namespace vornikalo {

// Advances the object's angles by its spins, rebuilds its model matrix, copies
// the camera's matrix and fills relative_vertices, camera_vertices and
// world_normals.
void update_object(SceneObject& object, const CameraState& camera, const Tables& tables);

}  // namespace vornikalo

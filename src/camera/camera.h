// The camera, its scripted flight of eight straight moves, and the per-frame
// step that advances a move and rebuilds the view matrix.
//
// A move is planned once in floating point; from then on every frame adds
// fixed velocities to values held times 256. The camera's own angle
// arithmetic takes 255 units as a full turn.
#pragma once

#include <array>
#include <cstdint>

#include "arith/fixed_point.h"

namespace vornikalo {

constexpr int CAMERA_COUNT = 1;
constexpr int CAMERA_SCRIPT_LENGTH = 8;
constexpr std::int16_t CAMERA_ANGLE_TURN = 255;

struct CameraPose {
    std::int16_t position_x, position_y, position_z;
    std::int16_t angle_x, angle_y, angle_z;
    friend bool operator==(const CameraPose&, const CameraPose&) = default;
};

struct CameraState {
    Rot3 view_matrix{};
    std::int16_t position_x = 0, position_y = 0, position_z = 0;  // whole position
    std::int16_t angle_x = 0, angle_y = 0, angle_z = 0;           // whole angles, 0..255
    bool moving = false;
    std::int32_t fine_x = 0, fine_y = 0, fine_z = 0;  // position x 256
    std::int32_t fine_angle_x = 0, fine_angle_y = 0, fine_angle_z = 0;
    std::int32_t velocity_x = 0, velocity_y = 0, velocity_z = 0;
    std::int16_t turn_x = 0, turn_y = 0, turn_z = 0;
    std::int16_t step = 0;
    std::int16_t step_count = 0;
};

// When an entry fires: idle_frames not 0 (IDLE_ANY), or idle_frames equal to it.
constexpr std::uint16_t IDLE_ANY = 0;

struct CameraScriptEntry {
    std::uint16_t fires_at_idle;
    CameraPose target;
    bool sets_turn_flags;
    bool direct_x, direct_y, direct_z;
    std::int16_t steps;
};

// clang-format off
inline constexpr CameraScriptEntry CameraScript[CAMERA_SCRIPT_LENGTH + 1] = {
    {},
    {IDLE_ANY, {   800, 200, -350, -20,  50, 0}, true,  true, true,  true, 70},
    {IDLE_ANY, {     0, 300,  500,   0, 124, 0}, false, true, true,  true, 70},
    {10,       {  -500, 150,  900,   0, 134, 0}, false, true, true,  true, 70},
    {5,        {  -600, 160, -450,   0, -20, 0}, true,  true, false, true, 70},
    {IDLE_ANY, {     0, 700, -425, -40,   0, 0}, true,  true, true,  true, 70},
    {8,        {     0, 750,    0, -40,   0, 0}, true,  true, true,  true, 70},
    {IDLE_ANY, {     0, 400,  500,   0, 128, 0}, true,  true, true,  true, 70},
    {4,        {  -100, 650,  700,   0, 128, 0}, true,  true, true,  true, 30},
};
// clang-format on

// The pose from which entry 1 starts.
inline constexpr CameraPose SCRIPT_START_POSE{0, 0, -500, 0, 0, 0};

// The cameras and the flight script's variables.
struct Camera {
    std::array<CameraState, CAMERA_COUNT + 1> CameraTable{};  // cameras 1..CAMERA_COUNT
    std::uint8_t current_camera = 0;
    std::uint8_t script_state = 0;  // next entry, 1..8; 9 once used up
    std::uint16_t idle_frames = 0;
    CameraPose move_start{};
    CameraPose move_target{};
    bool direct_turn_x = false, direct_turn_y = false, direct_turn_z = false;
};

// The camera the scene is seen through.
inline const CameraState& current_view(const Camera& camera) {
    return camera.CameraTable[camera.current_camera];
}

void camera_set_position(Camera& camera, std::uint8_t number, std::int16_t x, std::int16_t y,
                         std::int16_t z);
void camera_plan_move(Camera& camera, std::uint8_t number, CameraPose start, CameraPose target,
                      std::int16_t steps);
void camera_script_tick(Camera& camera);
void camera_step(Camera& camera, const Tables& tables);

}  // namespace vornikalo

// The camera, its scripted flight of eight straight moves, and the per-frame
// step that advances a move and rebuilds the view matrix.
//
// A move is planned once in floating point; from then on every frame adds
// fixed velocities to values held times 256. The camera's own angle
// arithmetic takes 255 units as a full turn.
#pragma once

#include <cstdint>

#include "scene/fixed_point.h"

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
    Rot3 view_matrix;
    std::int16_t position_x, position_y, position_z;  // whole position
    std::int16_t angle_x, angle_y, angle_z;           // whole angles, 0..255
    bool moving;
    std::int32_t fine_x, fine_y, fine_z;  // position x 256
    std::int32_t fine_angle_x, fine_angle_y, fine_angle_z;
    std::int32_t velocity_x, velocity_y, velocity_z;
    std::int16_t turn_x, turn_y, turn_z;
    std::int16_t step;
    std::int16_t step_count;
};

// Cameras 1..CAMERA_COUNT.
extern CameraState CameraTable[CAMERA_COUNT + 1];
extern std::uint8_t current_camera;

// Script variables.
extern std::uint8_t script_state;  // next entry, 1..8; 9 once used up
extern std::uint16_t idle_frames;
extern CameraPose move_start;
extern CameraPose move_target;
extern bool direct_turn_x, direct_turn_y, direct_turn_z;

// When an entry fires: idle_frames not 0 (IDLE_ANY), or idle_frames equal to it.
constexpr std::uint16_t IDLE_ANY = 0;

struct CameraScriptEntry {
    std::uint16_t fires_at_idle;
    CameraPose target;
    bool sets_turn_flags;
    bool direct_x, direct_y, direct_z;
    std::int16_t steps;
};

extern const CameraScriptEntry CameraScript[CAMERA_SCRIPT_LENGTH + 1];

// The pose from which entry 1 starts.
inline constexpr CameraPose SCRIPT_START_POSE{0, 0, -500, 0, 0, 0};

void camera_set_position(std::uint8_t camera, std::int16_t x, std::int16_t y, std::int16_t z);
void camera_plan_move(std::uint8_t camera, CameraPose start, CameraPose target,
                      std::int16_t steps);
void camera_script_tick();
void camera_step();

// Cameras and script as at program start.
void reset_camera();

}  // namespace vornikalo

/*
 * Flies the camera through its script. camera_script_tick counts the frames in which the viewed
 * camera stands still and, when the next entry is due, has camera_plan_move turn two poses into
 * per-frame velocities. camera_step then adds these each frame, derives whole positions, angles
 * and the view matrix, and clears moving after the last step, which lets the idle count grow
 * again.
 */
#include "camera/camera.h"

namespace vornikalo {

namespace {

// The per-frame change that carries start to target in steps frames, x 256.
std::int32_t per_step(std::int32_t start, std::int32_t target, double factor) {
    // From 0 to 200 in 70 steps the change is 731.43, kept as 731; 70 of them make 51170, which is
    // 199 after division by 256. A move can thus end a unit away from its target.
    return round_half_even((target - start) * factor);
}

// Without the direct flag the target lies one turn higher, which reverses the way round. Script
// entry 4 goes from 134 to -20 about y: as 235 it turns up by 101 instead of down by 154.
std::int16_t turn_target(std::int16_t angle, bool direct) {
    return direct ? angle : static_cast<std::int16_t>(angle + CAMERA_ANGLE_TURN);
}

// Brings an angle of -255..510 into 0..255, by 255 once each way.
void wrap_negative(std::int16_t& angle) {
    if (angle < 0) angle = static_cast<std::int16_t>(angle + CAMERA_ANGLE_TURN);
}
void wrap_beyond_turn(std::int16_t& angle) {
    // 255 itself is kept, not folded to 0.
    if (angle > 255) angle = static_cast<std::int16_t>(angle - CAMERA_ANGLE_TURN);
}

bool entry_fires(const CameraScriptEntry& entry, std::uint16_t idle_frames) {
    if (entry.fires_at_idle == IDLE_ANY) return idle_frames != 0;
    // Equality is enough because the idle count rises by one per tick and so cannot skip a value.
    return idle_frames == entry.fires_at_idle;
}

}  // namespace

void camera_set_position(Camera& camera, std::uint8_t number, std::int16_t x, std::int16_t y,
                         std::int16_t z) {
    CameraState& c = camera.CameraTable[number];
    c.position_x = x;
    c.position_y = y;
    c.position_z = z;
}

void camera_plan_move(Camera& camera, std::uint8_t number, CameraPose start, CameraPose target,
                      std::int16_t steps) {
    CameraState& c = camera.CameraTable[number];
    // A move under way is never replaced; the new plan is dropped without notice.
    if (c.moving) return;
    c.moving = true;
    // steps must be positive: it divides here, and camera_step stops only when its count equals
    // it.
    const double factor = 256.0 / steps;
    c.velocity_x = per_step(start.position_x, target.position_x, factor);
    c.velocity_y = per_step(start.position_y, target.position_y, factor);
    c.velocity_z = per_step(start.position_z, target.position_z, factor);
    c.turn_x = wrap_int16(per_step(start.angle_x, turn_target(target.angle_x, camera.direct_turn_x), factor));
    c.turn_y = wrap_int16(per_step(start.angle_y, turn_target(target.angle_y, camera.direct_turn_y), factor));
    c.turn_z = wrap_int16(per_step(start.angle_z, turn_target(target.angle_z, camera.direct_turn_z), factor));
    c.step = 0;
    c.step_count = steps;
    // Only the fine values take the start pose now; the whole position, angles and matrix keep
    // their old values until the next camera_step.
    c.fine_x = start.position_x * FX_ONE;
    c.fine_y = start.position_y * FX_ONE;
    c.fine_z = start.position_z * FX_ONE;
    c.fine_angle_x = start.angle_x * FX_ONE;
    c.fine_angle_y = start.angle_y * FX_ONE;
    c.fine_angle_z = start.angle_z * FX_ONE;
}

void camera_script_tick(Camera& camera) {
    bool fired = false;
    if (camera.script_state >= 1 && camera.script_state <= CAMERA_SCRIPT_LENGTH) {
        const CameraScriptEntry& entry = CameraScript[camera.script_state];
        if (entry_fires(entry, camera.idle_frames)) {
            // Starting from the last target, not from the position reached, keeps rounding errors
            // from adding up over the flight.
            camera.move_start = camera.script_state == 1 ? SCRIPT_START_POSE : camera.move_target;
            camera.move_target = entry.target;
            // Entries 2 and 3 leave the flags alone, so those of entry 1 still hold for them.
            if (entry.sets_turn_flags) {
                camera.direct_turn_x = entry.direct_x;
                camera.direct_turn_y = entry.direct_y;
                camera.direct_turn_z = entry.direct_z;
            }
            camera_plan_move(camera, 1, camera.move_start, camera.move_target, entry.steps);
            camera.idle_frames = 0;
            fired = true;
        }
    }
    // This comes after planning, so a move just begun on the viewed camera already holds the count
    // at 0.
    if (!current_view(camera).moving) ++camera.idle_frames;
    if (fired) ++camera.script_state;
}

void camera_step(Camera& camera, const Tables& tables) {
    // Slot 0 of the table is skipped, as cameras are numbered from 1.
    for (int number = 1; number <= CAMERA_COUNT; ++number) {
        CameraState& c = camera.CameraTable[number];
        if (!c.moving) continue;
        c.fine_x = wrap_int32(std::int64_t{c.fine_x} + c.velocity_x);
        c.fine_y = wrap_int32(std::int64_t{c.fine_y} + c.velocity_y);
        c.fine_z = wrap_int32(std::int64_t{c.fine_z} + c.velocity_z);
        c.fine_angle_x = wrap_int32(std::int64_t{c.fine_angle_x} + c.turn_x);
        c.fine_angle_y = wrap_int32(std::int64_t{c.fine_angle_y} + c.turn_y);
        c.fine_angle_z = wrap_int32(std::int64_t{c.fine_angle_z} + c.turn_z);
        // Division truncates toward zero, so -1463 gives -5, where a shift would give -6.
        c.position_x = wrap_int16(c.fine_x / FX_ONE);
        c.position_y = wrap_int16(c.fine_y / FX_ONE);
        c.position_z = wrap_int16(c.fine_z / FX_ONE);
        c.angle_x = wrap_int16(c.fine_angle_x / FX_ONE);
        c.angle_y = wrap_int16(c.fine_angle_y / FX_ONE);
        c.angle_z = wrap_int16(c.fine_angle_z / FX_ONE);
        // Wrapping comes before the matrix is built, because low_byte would fold a negative angle
        // by 256 instead of 255: -20 must become 235, not 236.
        wrap_negative(c.angle_x);
        wrap_negative(c.angle_y);
        wrap_negative(c.angle_z);
        wrap_beyond_turn(c.angle_x);
        wrap_beyond_turn(c.angle_y);
        wrap_beyond_turn(c.angle_z);
        c.view_matrix = rot3_from_angles(tables, low_byte(c.angle_x), low_byte(c.angle_y),
                                         low_byte(c.angle_z));
        ++c.step;
        if (c.step == c.step_count) c.moving = false;
    }
}

}  // namespace vornikalo

#include "demo_state.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "driver/demo.h"
#include "effects/messages.h"
#include "platform/headless.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "video/video.h"

namespace vornikalo::bench {

void use_asset_file(const char* asset_file) { platform::set_data_file_path(asset_file); }

void reset_run(std::uint64_t seed) {
    if (FrameBuffer != nullptr) release_demo();
    reset_demo_state();
    platform::headless::reset();
    platform::headless::set_seed(seed);
    const ConsoleSilenced quiet;
    initialise_demo();
}

void start_run(std::uint64_t seed) {
    reset_run(seed);
    setup_demo_scene();
}

bool run_to_frame(std::uint16_t frame) {
    while (FrameCounter < frame) {
        platform::delay_ms(run_frame());
        if (!end_frame()) return false;
    }
    return true;
}

DemoSnapshot take_snapshot() {
    DemoSnapshot s{};
    for (int i = 1; i <= MAX_SCENE_OBJECTS; ++i) {
        const SceneObject& o = SceneObjects[i];
        s.object_angles[i][0] = o.angle_x;
        s.object_angles[i][1] = o.angle_y;
        s.object_angles[i][2] = o.angle_z;
    }
    std::copy_n(SnowFlakes, SNOW_COUNT + 1, s.flakes);
    s.flake_count = snow_count;
    s.random = RandomGenerator;
    std::copy_n(CameraTable, CAMERA_COUNT + 1, s.cameras);
    s.camera = current_camera;
    s.script = script_state;
    s.idle = idle_frames;
    s.start = move_start;
    s.target = move_target;
    s.direct_x = direct_turn_x;
    s.direct_y = direct_turn_y;
    s.direct_z = direct_turn_z;
    s.message = message_index;
    s.glyph = current_glyph;
    s.hold = hold_frames;
    s.message_column = message_x;
    s.held = message_held;
    s.frame = FrameCounter;
    s.ending = EndingStep;
    s.quit = QuitRequested;
    s.delay_units = DelayUnits;
    s.pacing_frames = PacingFrames;
    s.last_tick = LastTimerTick;
    return s;
}

void restore_snapshot(const DemoSnapshot& s) {
    for (int i = 1; i <= MAX_SCENE_OBJECTS; ++i) {
        SceneObject& o = SceneObjects[i];
        o.angle_x = s.object_angles[i][0];
        o.angle_y = s.object_angles[i][1];
        o.angle_z = s.object_angles[i][2];
    }
    std::copy_n(s.flakes, SNOW_COUNT + 1, SnowFlakes);
    snow_count = s.flake_count;
    RandomGenerator = s.random;
    std::copy_n(s.cameras, CAMERA_COUNT + 1, CameraTable);
    current_camera = s.camera;
    script_state = s.script;
    idle_frames = s.idle;
    move_start = s.start;
    move_target = s.target;
    direct_turn_x = s.direct_x;
    direct_turn_y = s.direct_y;
    direct_turn_z = s.direct_z;
    message_index = s.message;
    current_glyph = s.glyph;
    hold_frames = s.hold;
    message_x = s.message_column;
    message_held = s.held;
    FrameCounter = s.frame;
    EndingStep = s.ending;
    QuitRequested = s.quit;
    DelayUnits = s.delay_units;
    PacingFrames = s.pacing_frames;
    LastTimerTick = s.last_tick;
}

ConsoleSilenced::ConsoleSilenced() {
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
    ::close(null);
}

ConsoleSilenced::~ConsoleSilenced() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

}  // namespace vornikalo::bench

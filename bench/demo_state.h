// The benchmarks' control of the demo: a run started under virtual time,
// carried to a chosen frame, and a copy of every piece of state that a frame
// changes, so that one frame can be drawn again and again exactly as the run
// drew it.
#pragma once

#include <cstdint>

#include "camera/camera.h"
#include "effects/snow.h"
#include "platform/random.h"
#include "scene/objects.h"

namespace vornikalo::bench {

// The program's start-up as the capture tool runs it: every piece of state
// as at program start, then initialise_demo with the seed (tables, assets,
// a new frame buffer; its text notice kept off the terminal).
void reset_run(std::uint64_t seed);

// reset_run, then the scene set up: the demo ready for its frame 0.
void start_run(std::uint64_t seed);

// Runs frames, with their delays and end steps, until FrameCounter is frame
// (or the demo is over). Returns whether the frame was reached.
bool run_to_frame(std::uint16_t frame);

// Every run reads its assets from this file.
void use_asset_file(const char* asset_file);

// Everything a frame changes that a later frame reads. The rest of the
// objects (vertices turned to the camera, normals, the triangle copy) and the
// fillers' row buffers are rebuilt by every frame before they are read, and
// the frame buffer is clear again when a frame ends.
struct DemoSnapshot {
    Angle object_angles[MAX_SCENE_OBJECTS + 1][3];
    SnowFlake flakes[SNOW_COUNT + 1];
    std::uint16_t flake_count;
    Pcg32 random;
    CameraState cameras[CAMERA_COUNT + 1];
    std::uint8_t camera, script;
    std::uint16_t idle;
    CameraPose start, target;
    bool direct_x, direct_y, direct_z;
    std::uint8_t message, glyph, hold;
    std::int16_t message_column;
    bool held;
    std::uint16_t frame;
    std::uint8_t ending;
    bool quit;
    std::int16_t delay_units, pacing_frames;
    std::uint16_t last_tick;
};

DemoSnapshot take_snapshot();
void restore_snapshot(const DemoSnapshot& snapshot);

// Keeps the demo's console output (the start-up's progress dots) off the
// terminal while it lives: standard error goes to /dev/null.
class ConsoleSilenced {
public:
    ConsoleSilenced();
    ~ConsoleSilenced();
    ConsoleSilenced(const ConsoleSilenced&) = delete;
    ConsoleSilenced& operator=(const ConsoleSilenced&) = delete;

private:
    int saved_ = -1;
};

}  // namespace vornikalo::bench

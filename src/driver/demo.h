// The demo's course: start-up in text mode, the scene set-up, the frame loop
// with its fixed order of steps, the end sequence and the frame pacing.
//
// The host owns the loop. run_demo() is the loop of a host that may block in
// delays; a host with a loop of its own (the capture tool, a browser) calls
// setup_demo_scene() once, then for every frame run_frame(), waits the delay
// it returns, and end_frame(), until end_frame() says the demo is over, and
// finally release_demo().
#pragma once

#include <cstdint>

namespace vornikalo {

constexpr std::uint16_t END_FRAME = 548;
constexpr int PACING_INTERVAL = 10;      // frames between pacing checks
constexpr std::int32_t PACING_TICKS = 60;  // timer ticks wanted per interval
constexpr std::uint16_t DELAY_UNIT_MS = 5;
constexpr int MESSAGE_BAND_TOP = 160;
constexpr int MESSAGE_BAND_BOTTOM = 190;
constexpr int MESSAGE_BAND_DEPTH = 3;
constexpr std::uint16_t BAND_FIRST_FRAME = 10;

extern std::uint16_t FrameCounter;
extern std::uint8_t EndingStep;
extern bool QuitRequested;
extern std::int16_t DelayUnits;
extern std::int16_t PacingFrames;
extern std::uint16_t LastTimerTick;

// Notice, seed, frame buffer, tables, assets, then graphics mode.
void initialise_demo();

// Scene set-up, frame loop, release of the frame buffer.
void run_demo();

void setup_demo_scene();

// Draws and presents one frame (the loop's steps up to the pacing) and
// returns the delay in milliseconds that should follow it.
std::uint16_t run_frame();

// After the delay: the camera script's tick and the frame counter. Returns
// false once the demo is over.
bool end_frame();

void release_demo();

void check_ending();
void shade_message_band(int depth);
void regulate_frame_delay();

// Every piece of the demo's state as at program start, so that a host can
// run the demo again in the same process.
void reset_demo_state();

}  // namespace vornikalo

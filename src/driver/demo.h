// The demo's course: start-up in text mode, the scene set-up, the frame
// loop with its fixed order of steps, the end sequence and the frame pacing.
// This is the one place that knows that order.
//
// The demo is one value, a Demo, owned by the host: one struct per
// subsystem, each with its starting values, so that starting over is a
// fresh value and a snapshot is a copy. The host owns the loop too:
//
//   start_demo(demo, host)               text mode, up to graphics mode
//   setup_demo_scene(demo)
//   repeat:
//     picture = draw_frame(demo, tables, key_waiting)   steps up to the picture shown
//     ... the host shows picture through demo.video.palette ...
//     end = end_frame(demo, timer_ticks)                pacing, script, counter
//     ... the host waits end.delay_ms ...
//   until end.over
//   finish_demo(demo); host.leave_graphics_mode()
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "arith/random.h"
#include "arith/tables.h"
#include "camera/camera.h"
#include "effects/messages.h"
#include "effects/snow.h"
#include "platform/platform.h"
#include "raster/draw.h"
#include "scene/objects.h"
#include "video/assets.h"
#include "video/video.h"

namespace vornikalo {

constexpr std::uint16_t END_FRAME = 548;
constexpr int PACING_INTERVAL = 10;        // frames between pacing checks
constexpr std::int32_t PACING_TICKS = 60;  // timer ticks wanted per interval
constexpr std::uint16_t DELAY_UNIT_MS = 5;
constexpr int MESSAGE_BAND_TOP = 160;
constexpr int MESSAGE_BAND_BOTTOM = 190;
constexpr int MESSAGE_BAND_DEPTH = 3;
constexpr std::uint16_t BAND_FIRST_FRAME = 10;
constexpr int OUT_OF_MEMORY = 203;

// The message band's darkened colours: for each of the 0 to 3 edge steps a
// row of the band can have, the darkened form of every colour, made from
// the PaletteRamp and the depth held beside them. They are made again
// whenever either differs, so they always equal what the ramp gives.
struct BandShades {
    std::array<std::uint8_t, 256> ramp{};
    int depth = -1;  // none made yet
    std::array<std::array<std::uint8_t, 256>, 4> by_edge_steps{};
};

// The driver's own state: the frame count, the end sequence and the pacing.
struct Driver {
    std::uint16_t FrameCounter = 0;  // frames completed since the loop began
    std::uint8_t EndingStep = 0;     // 1, 2, 3 during the end sequence
    bool QuitRequested = false;
    std::int16_t DelayUnits = 10;    // the delay after a frame, in units of 5 ms
    std::int16_t PacingFrames = 0;   // frames since the last pacing check
    std::uint16_t LastTimerTick = 0;
    BandShades band_shades;  // kept from frame to frame: the ramp is set up once
};

struct Demo {
    Driver driver;
    Video video;
    Images images;
    Scene scene;
    Raster raster;
    Camera camera;
    Snowfall snow;
    Messages messages;
    Pcg32 random;
};

// Notice, timer, seed, frame buffer, assets, then graphics mode. Returns the
// stop the host must carry out when the demo cannot start.
std::optional<platform::Stop> start_demo(Demo& demo, platform::Host& host);

// The objects, their colour ramps, the snow, the messages and the camera.
void setup_demo_scene(Demo& demo);

// The steps of a frame that draw into the frame buffer, in the order
// draw_frame takes them: the three objects (each the slot setup_demo_scene
// gives it), the snow, the message band darkened, the messages written.
// Between the snow and the band come the camera's step and the check for
// the end, which draw nothing; the band is darkened at the end of that
// check, from frame BAND_FIRST_FRAME on.
enum class FrameStep : std::uint8_t { plane = 1, trunk, branches, snow, band, messages };
constexpr int FRAME_STEP_COUNT = 6;

// The scene slot of an object's step.
constexpr std::uint8_t object_slot(FrameStep step) { return static_cast<std::uint8_t>(step); }

// "plane", "trunk", "branches", "snow", "band", "messages".
std::string_view frame_step_name(FrameStep step);

// An observer of a frame's steps: after() is called once after each step,
// in order, with the demo as that step left it (the frame buffer holds the
// picture drawn so far, the state the next step reads is as it will read
// it). It must change nothing of the demo, and it is called from the frame
// loop, so it should allocate nothing there if the run is timed.
class FrameStepWatcher {
public:
    virtual void after(FrameStep step, const Demo& demo) = 0;

protected:
    ~FrameStepWatcher() = default;
};

// Draws one frame and presents it: returns the picture the screen now shows
// (through demo.video.palette). key_waiting: whether a key press waits.
const Picture& draw_frame(Demo& demo, const Tables& tables, bool key_waiting);
// The same frame, telling watcher of every span the fillers plot in it (see
// FillWatcher); the frame drawn is the same.
const Picture& draw_frame(Demo& demo, const Tables& tables, bool key_waiting,
                          FillWatcher& watcher);
// The same frame, telling steps after each of its steps and fills of every
// span; the frame drawn is the same. The forms without these watchers are
// separate instances of the same steps with every call compiled out.
const Picture& draw_frame(Demo& demo, const Tables& tables, bool key_waiting,
                          FrameStepWatcher& steps, FillWatcher& fills);

struct FrameEnd {
    std::uint16_t delay_ms;  // to wait before the next frame
    bool over;               // the demo ends after that wait
};

// The pacing (with the timer's reading now), the camera script's tick and
// the frame counter.
FrameEnd end_frame(Demo& demo, std::uint16_t timer_ticks);

// Releases the frame buffer at the end of the demo.
void finish_demo(Demo& demo);

// The FrameCounter of a run's last frame when a key waits from frame key_at
// on (none: no key), as the end sequence of check_ending gives it.
std::uint16_t last_frame(std::optional<std::uint16_t> key_at);

// The steps of a frame that the driver does itself.
void check_ending(Driver& driver, Video& video, const Tables& tables, bool key_waiting);
void shade_message_band(Video& video, const Tables& tables, int depth);
// The same, with the darkened colours kept in shades (made again only when
// the ramp or the depth differs from the ones they were made from).
void shade_message_band(Video& video, const Tables& tables, int depth, BandShades& shades);
void regulate_frame_delay(Driver& driver, std::uint16_t timer_ticks);

}  // namespace vornikalo

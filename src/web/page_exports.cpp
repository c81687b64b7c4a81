// The page's program: the driver's one-frame steps, exported to web/page.js,
// which calls them from the browser's timer:
//
//   web_start_demo(...)             start-up in text mode, up to graphics mode
//   web_setup_scene()               scene set-up
//   delay = web_run_frame()         draw and show one frame, pace it
//   ... the page waits delay ms ...
//   more = web_end_frame()          whether another frame follows
//   web_finish_demo()               release the frame buffer, text mode
//   web_key_at()                    the run's key frame, for its GIF
//
// Every web_start_demo begins a fresh demo value on a fresh host, so "play
// again" is a new run in the same page. The page's one run lives here, since
// the page reaches the module only through these functions.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "driver/demo.h"
#include "host/frame_step.h"
#include "host/host_files.h"
#include "web/web_host.h"

using namespace vornikalo;

namespace {

struct PageRun {
    platform::WebHost host;
    std::unique_ptr<Demo> demo = std::make_unique<Demo>();
    std::uint16_t shown_frame = 0;  // the FrameCounter of the frame last shown
    int key_at = -1;  // the FrameCounter of the first frame drawn with the key waiting
    bool over = false;

    explicit PageRun(std::optional<std::uint64_t> seed) : host(seed) {}
};

// Built once for every run of the page.
const Tables& tables() {
    static const std::unique_ptr<const Tables> built = build_lookup_tables();
    return *built;
}

std::unique_ptr<PageRun> run;

}  // namespace

extern "C" {

// has_seed: use seed_high:seed_low (from the page's address) instead of the clock.
EMSCRIPTEN_KEEPALIVE void web_start_demo(int has_seed, std::uint32_t seed_low,
                                         std::uint32_t seed_high) {
    tables();
    const std::optional<std::uint64_t> seed =
        has_seed != 0 ? std::optional<std::uint64_t>(std::uint64_t{seed_high} << 32 | seed_low)
                      : std::nullopt;
    run = std::make_unique<PageRun>(seed);
    // A stop ends the module (exit throws to the page), as the program would end.
    run->demo->raster.span_path = fastest_span_path();
    if (const auto stop = start_demo(*run->demo, run->host)) platform::stop_program(*stop);
}

EMSCRIPTEN_KEEPALIVE void web_setup_scene() { setup_demo_scene(*run->demo); }

EMSCRIPTEN_KEEPALIVE int web_run_frame() {
    if (run->key_at < 0 && run->host.key_waiting()) run->key_at = run->demo->driver.FrameCounter;
    const platform::PlayedFrame frame = platform::play_frame(*run->demo, tables(), run->host);
    run->shown_frame = frame.counter;
    run->over = frame.end.over;
    return frame.end.delay_ms;
}

// The FrameCounter of the frame that web_run_frame last showed.
EMSCRIPTEN_KEEPALIVE int web_frame_counter() { return run->shown_frame; }

// The run's key as the capture tool's --key-at gives it, or -1 without one:
// what the GIF worker needs to make the same run.
EMSCRIPTEN_KEEPALIVE int web_key_at() { return run->key_at; }

EMSCRIPTEN_KEEPALIVE int web_end_frame() { return run->over ? 0 : 1; }

EMSCRIPTEN_KEEPALIVE void web_finish_demo() {
    finish_demo(*run->demo);
    run->host.leave_graphics_mode();
}

// A key press or a click on the page.
EMSCRIPTEN_KEEPALIVE void web_press_key() {
    if (run) run->host.press_key();
}

}  // extern "C"

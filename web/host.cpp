// The page's program: the driver's one-frame steps, exported to web/page.js,
// which calls them from the browser's timer:
//
//   web_start_demo(...)             start-up in text mode, up to graphics mode
//   web_setup_scene()               scene set-up
//   delay = web_run_frame()         draw and show one frame
//   ... the page waits delay ms ...
//   more = web_end_frame()          camera script tick, frame counter
//   web_finish_demo()               release the frame buffer, text mode
//
// Every web_start_demo begins from the state at program start, so "play again"
// is a fresh run in the same page.
#include <emscripten.h>

#include <cstdint>
#include <optional>

#include "driver/demo.h"
#include "platform/platform.h"
#include "platform/web.h"

using namespace vornikalo;

extern "C" {

// has_seed: use seed_high:seed_low (from the page's address) instead of the clock.
EMSCRIPTEN_KEEPALIVE void web_start_demo(int has_seed, std::uint32_t seed_low,
                                         std::uint32_t seed_high) {
    reset_demo_state();
    platform::web::reset();
    if (has_seed != 0)
        platform::web::set_seed(std::uint64_t{seed_high} << 32 | seed_low);
    else
        platform::web::set_seed(std::nullopt);
    initialise_demo();
}

EMSCRIPTEN_KEEPALIVE void web_setup_scene() { setup_demo_scene(); }

EMSCRIPTEN_KEEPALIVE int web_run_frame() { return run_frame(); }

// The FrameCounter of the frame that web_run_frame last showed.
EMSCRIPTEN_KEEPALIVE int web_frame_counter() { return FrameCounter; }

EMSCRIPTEN_KEEPALIVE int web_end_frame() { return end_frame() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void web_finish_demo() {
    release_demo();
    platform::set_video_mode(platform::VIDEO_MODE_TEXT);
}

// A key press or a click on the page.
EMSCRIPTEN_KEEPALIVE void web_press_key() { platform::web::press_key(); }

}  // extern "C"

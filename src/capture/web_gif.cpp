// The capture tool's GIF for the web page's worker: the same run under
// virtual time (the seed, a key from key_at on) through the capture tool's
// GIF writer, so that the page's GIF of a run is, byte for byte, what
//   vornikalo-capture --seed N [--key-at K] --gif FILE
// writes. Built into the worker's module only (web/CMakeLists.txt); the
// worker's script (web/gif_worker.js) calls it and hands the file to the
// page.
#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <string>

#include "capture/gif_writer.h"
#include "capture/options.h"
#include "capture/picture_scale.h"
#include "capture/run_outline.h"
#include "driver/demo.h"
#include "headless/headless_run.h"

using namespace vornikalo;

// Frames done of the run's frames, for the page's progress bar.
EM_JS(void, gif_progress, (int done, int frames), { postMessage({ type: 'progress', done, frames }); });

extern "C" {

// Writes the GIF of the run to path; returns 0, or 1 with the message on
// standard error. key_at < 0: no key.
EMSCRIPTEN_KEEPALIVE int gif_make(std::uint32_t seed_low, std::uint32_t seed_high, int key_at,
                                  const char* path) {
    const std::uint64_t seed = std::uint64_t{seed_high} << 32 | seed_low;
    const std::optional<std::uint16_t> key =
        key_at >= 0 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(key_at)) : std::nullopt;
    const capture::RunOutline outline = capture::outline_run(key);
    const std::string comment = capture::describe_run(seed, key) + ", frames " +
                                outline.frames_text(capture::FrameSelection{});
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    platform::HeadlessRun run(*tables, {.seed = seed, .key_at = key, .asset_path = "zizido.1"});
    std::string error;
    capture::GifRecording gif(path, capture::pixel_scale(std::nullopt, false, 1), comment);
    if (run.stop()) {
        std::fprintf(stderr, "%s\n", run.stop()->message.c_str());
        return 1;
    }
    if (!gif.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int frames = outline.last_frame + 1;
    int done = 0;
    while (const platform::RunFrame* frame = run.next()) {
        const capture::RecordedFrame recorded{frame->counter, frame->delay_ms, frame->picture->data(),
                                              frame->palette, &frame->camera};
        if (!gif.frame(recorded, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (++done % 16 == 0) gif_progress(done, frames);
    }
    if (!gif.finish(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    gif_progress(frames, frames);
    return 0;
}

}  // extern "C"

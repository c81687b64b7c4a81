/*
 * Steps a headless run of the demo frame by frame for callers that show the pictures themselves;
 * picture and palette read what the last draw left behind.
 */
#include "window_frames.h"

#include "host/host_files.h"
#include "host/pixels.h"

namespace vornikalo::bench {

// tables_ must stay declared before run_ in the class, so that it is built before *tables_ is read
// here.
WindowFrames::WindowFrames(std::uint64_t seed, const char* asset_file)
    : run_(*tables_, {seed, std::nullopt, asset_file, nullptr, std::nullopt}) {
    if (run_.stop()) platform::stop_program(*run_.stop());
}

std::uint16_t WindowFrames::draw(bool key) {
    // The key is the window's, not a frame of the run's.
    const platform::RunFrame* frame =
        run_.next([key](Demo& demo, const Tables& tables, bool) -> const Picture& {
            return draw_frame(demo, tables, key);
        });
    // A null frame ends the run as well, with a delay of 0.
    over_ = frame == nullptr || frame->last;
    return frame != nullptr ? frame->delay_ms : 0;
}

const platform::PixelPalette& WindowFrames::palette() {
    palette_ = platform::pixel_palette(run_.demo().video.palette, platform::PixelOrder::argb_word);
    return palette_;
}

}  // namespace vornikalo::bench

#include "window_frames.h"

#include "host/host_files.h"
#include "host/pixels.h"

namespace vornikalo::bench {

WindowFrames::WindowFrames(std::uint64_t seed, const char* asset_file)
    : host_({seed, asset_file, nullptr}) {
    demo_->raster.span_path = fastest_span_path();
    if (const auto stop = start_demo(*demo_, host_)) platform::stop_program(*stop);
    setup_demo_scene(*demo_);
}

WindowFrames::~WindowFrames() { finish_demo(*demo_); }

std::uint16_t WindowFrames::draw(bool key) {
    draw_frame(*demo_, *tables_, key);
    const FrameEnd end = end_frame(*demo_, host_.timer_ticks());
    host_.wait_ms(end.delay_ms);
    over_ = end.over;
    return end.delay_ms;
}

const platform::PixelPalette& WindowFrames::palette() {
    palette_ = platform::pixel_palette(demo_->video.palette, platform::PixelOrder::argb_word);
    return palette_;
}

}  // namespace vornikalo::bench

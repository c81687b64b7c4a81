#include "window_frames.h"

#include "driver/demo.h"
#include "platform/headless.h"
#include "platform/host_files.h"

namespace vornikalo::bench {

WindowFrames::WindowFrames(std::uint64_t seed, const char* asset_file) {
    platform::set_data_file_path(asset_file);
    platform::headless::set_seed(seed);
    initialise_demo();
    setup_demo_scene();
}

WindowFrames::~WindowFrames() { release_demo(); }

std::uint16_t WindowFrames::draw(bool key) {
    platform::headless::set_key_waiting(key);
    return run_frame();
}

const std::uint8_t* WindowFrames::picture() const { return platform::headless::shown_picture(); }

const platform::ArgbPalette& WindowFrames::palette() {
    const platform::Palette6& six = platform::headless::palette();
    for (int i = 0; i < 256; ++i) palette_[i] = platform::argb_of(six[i]);
    return palette_;
}

bool WindowFrames::end() { return end_frame(); }

}  // namespace vornikalo::bench

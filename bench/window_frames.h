// The demo's frames for the window benchmark's programs, one after another
// as a whole run draws them: the core under the headless back end, whose
// virtual clock gives the delays of a fast machine (as vornikalo has on the
// machines measured), from the shipped asset file. The programs show each
// picture and wait its delay in real time, so a run lasts as long as
// vornikalo's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "driver/demo.h"
#include "headless/headless_run.h"
#include "host/pixels.h"

namespace vornikalo::bench {

class WindowFrames {
public:
    // The demo started and its scene set up, ready for frame 0.
    WindowFrames(std::uint64_t seed, const char* asset_file);
    WindowFrames(const WindowFrames&) = delete;
    WindowFrames& operator=(const WindowFrames&) = delete;

    // Draws the next frame, with a key waiting or not; returns its delay.
    std::uint16_t draw(bool key);
    const std::uint8_t* picture() { return run_.demo().video.screen.data(); }
    // The palette as 32-bit ARGB pixels.
    const platform::PixelPalette& palette();
    // After the delay; false once the demo is over.
    bool end() const { return !over_; }

private:
    std::unique_ptr<const Tables> tables_ = build_lookup_tables();
    platform::HeadlessRun run_;
    platform::PixelPalette palette_{};
    bool over_ = false;
};

// The end of a delay that starts now, as the desktop host sleeps.
inline std::chrono::steady_clock::time_point after(std::uint16_t delay_ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
}

}  // namespace vornikalo::bench

// Shared fixture: the lookup tables built once per process, a fresh Demo
// value per test (every piece of state at its starting value) and the
// demo's frame buffer allocated and cleared.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arith/tables.h"
#include "driver/demo.h"
#include "headless/headless_run.h"
#include "host/picture_crc.h"
#include "video/video.h"

namespace vornikalo::testing {

// A frame as vornikalo-capture --crc writes it: 'frame <counter> <crc32> <delay ms>'.
inline std::string frame_line(const platform::RunFrame& frame) {
    char line[64];
    std::snprintf(line, sizeof line, "frame %u %08x %u", static_cast<unsigned>(frame.counter),
                  static_cast<unsigned>(platform::picture_crc(*frame.picture)),
                  static_cast<unsigned>(frame.delay_ms));
    return line;
}

inline const Tables& test_tables() {
    static const std::unique_ptr<const Tables> tables = build_lookup_tables();
    return *tables;
}

// A run of seed on the asset file at assets, a key waiting from key_at on,
// with no notice.
inline platform::RunSettings run_settings(std::uint64_t seed, std::optional<std::uint16_t> key_at,
                                          std::string assets,
                                          std::optional<SpanPath> span_path = std::nullopt) {
    return {seed, key_at, std::move(assets), nullptr, span_path};
}

// A whole run's frames as frame_line writes them; none when it cannot start.
inline std::vector<std::string> run_frame_lines(const platform::RunSettings& settings) {
    platform::HeadlessRun run(test_tables(), settings);
    std::vector<std::string> lines;
    while (const platform::RunFrame* frame = run.next()) lines.push_back(frame_line(*frame));
    return lines;
}

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(allocate_frame_buffer(demo_->video)); }

    // Every piece of state as at program start, with the frame buffer
    // allocated again.
    void fresh_demo() {
        *demo_ = *std::make_unique<Demo>();  // the value is too large for the stack
        ASSERT_TRUE(allocate_frame_buffer(demo_->video));
    }

    Demo& demo() { return *demo_; }
    const Tables& tables() const { return test_tables(); }

    std::uint8_t* frame() { return frame_.data(); }
    void fill_frame(std::uint8_t value) { std::fill(frame_.begin(), frame_.end(), value); }
    std::uint8_t& pixel(int x, int y) { return frame_[static_cast<std::size_t>(y) * 320 + x]; }

    // What the text and glyph functions write into and read from.
    TextTarget text_target() { return {frame(), tables(), demo_->images}; }

    std::unique_ptr<Demo> demo_ = std::make_unique<Demo>();
    std::vector<std::uint8_t>& frame_ = demo_->video.FrameBuffer;  // FRAME_BUFFER_BYTES
};

}  // namespace vornikalo::testing

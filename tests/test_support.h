// Shared fixture: the lookup tables built once, every piece of demo state as
// at program start, and a frame buffer of the demo's size.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "driver/demo.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "video/tables.h"
#include "video/video.h"

namespace vornikalo::testing {

inline void build_tables_once() {
    static const bool built = [] {
        build_lookup_tables();
        return true;
    }();
    (void)built;
}

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        build_tables_once();
        reset_demo_state();
        platform::headless::reset();
        frame_.fill(0);
        FrameBuffer = frame_.data();
    }
    void TearDown() override { FrameBuffer = nullptr; }

    std::uint8_t& pixel(int x, int y) { return frame_[static_cast<std::size_t>(y) * 320 + x]; }

    std::array<std::uint8_t, FRAME_BUFFER_BYTES> frame_{};
};

}  // namespace vornikalo::testing

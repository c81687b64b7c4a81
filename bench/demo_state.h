// The benchmarks' control of the demo: a run started under virtual time and
// carried to a chosen frame. The run's state is the Demo value, so a saved
// state is a copy of it and restoring one is an assignment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/demo.h"
#include "platform/headless.h"

namespace vornikalo::bench {

struct BenchRun {
    platform::HeadlessHost host;
    std::unique_ptr<Demo> demo = std::make_unique<Demo>();

    // The program's start-up as the capture tool runs it, with the seed, the
    // asset file and the text notice dropped; false when it stops.
    BenchRun(std::uint64_t seed, const std::string& asset_file);

    // The scene set up: the demo ready for its frame 0.
    void set_up_scene() { setup_demo_scene(*demo); }

    // One whole frame with its delay; false once the demo is over.
    bool frame(const Tables& tables);

    // Runs frames until FrameCounter is frame (or the demo is over). Returns
    // whether the frame was reached.
    bool run_to_frame(const Tables& tables, std::uint16_t frame);
};

}  // namespace vornikalo::bench

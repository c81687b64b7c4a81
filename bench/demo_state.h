// The benchmarks' control of the demo: a run started under virtual time and
// drawn frame by frame. The run's state is the Demo value, so a saved
// state is a copy of it and restoring one is an assignment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/demo.h"
#include "headless/headless.h"

namespace vornikalo::bench {

struct BenchRun {
    platform::HeadlessHost host;
    std::unique_ptr<Demo> demo = std::make_unique<Demo>();

    // The program's start-up as the capture tool runs it, with the seed, the
    // asset file, the masked fillers' span path, and the text notice dropped;
    // the program stops when the demo cannot start.
    BenchRun(std::uint64_t seed, const std::string& asset_file, SpanPath path);

    // The scene set up: the demo ready for its frame 0.
    void set_up_scene() { setup_demo_scene(*demo); }
};

}  // namespace vornikalo::bench

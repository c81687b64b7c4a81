// The outputs a command line asks for, listed once, in the order they are
// given each frame: the checksums and the trace (every frame, as lines of
// text), then the recordings (the frames --frames chooses).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/options.h"
#include "capture/output.h"

namespace capture {

// What a recording needs to know of the run before its first frame: the
// delays of the frames it records.
struct RecordingPlan {
    std::vector<std::uint16_t> delays_ms;
};

using Outputs = std::vector<std::unique_ptr<Output>>;

// Every output of the options; plan: the recorded frames' delays.
Outputs make_outputs(const Options& options, const RecordingPlan& plan);

// Whether the options ask for a recording (an output of chosen frames).
bool records_frames(const Options& options);

}  // namespace capture

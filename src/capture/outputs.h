// The outputs a command line asks for, listed once, in the order they are
// given each frame: the checksums and the trace (every frame, as lines of
// text), then the recordings (the frames --frames chooses).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/options.h"
#include "capture/output.h"
#include "capture/run_outline.h"

namespace capture {

using Outputs = std::vector<std::unique_ptr<Output>>;

// Every output of the options. run: what the recordings are of, for the
// comments they carry ("vornikalo-capture --seed 1"); outline: the run
// they are made of.
Outputs make_outputs(const Options& options, const std::string& run, const RunOutline& outline);

// What the recordings are called in their metadata: the demo, and the tool
// and its version.
std::string recording_title();

// A name whose extension says the container of --video: its file's, or for
// standard output (--video -) that of --container (default mkv).
std::string video_kind(const Options& options);

// Whether the options ask for a recording (an output of chosen frames).
bool records_frames(const Options& options);

// The size of the YUV4MPEG2 stream, told beforehand when it is more than
// 1 GB; nothing otherwise.
std::optional<std::string> stream_size_notice(const Options& options, const RunOutline& outline);

}  // namespace capture

// The run a recording is made of, known before it starts, so that one run
// of the demo makes every recording: under virtual time the demo's delays
// follow from its pacing alone, which reads nothing but the clock, and its
// end from the key (last_frame).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/options.h"

namespace capture {

struct RunOutline {
    std::uint16_t last_frame = 0;
    std::vector<std::uint16_t> delays_ms;  // of frames 0 .. last_frame

    // The frames of the selection that the run has.
    std::size_t frames_in_run(const FrameSelection& frames) const;
    // Their delays added up: how long a recording of them lasts.
    std::uint64_t length_ms(const FrameSelection& frames) const;
    // The delay of the last of them whose delay is not 0 (0 when none has one).
    std::uint16_t last_delay_ms(const FrameSelection& frames) const;
    // Them as numbers and ranges ("0-550", "0,100,200-210").
    std::string frames_text(const FrameSelection& frames) const;
    // The frames on screen at some time from from_ms on and before to_ms
    // (a frame shown for no time: one that comes then); none is an empty
    // list of ranges, and empty() says so.
    FrameSelection frames_shown(std::uint64_t from_ms, std::uint64_t to_ms, bool& empty) const;
};

RunOutline outline_run(std::optional<std::uint16_t> key_at);

// The run as a recording names it: "vornikalo-capture --seed 1 --key-at 100"
// (the web page's GIF worker names its runs so too, for the same bytes).
std::string describe_run(std::uint64_t seed, std::optional<std::uint16_t> key_at);

}  // namespace capture

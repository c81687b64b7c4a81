// The capture tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "raster/fillers.h"

namespace capture {

// Frame numbers (FrameCounter values) chosen by --frames, as inclusive ranges.
struct FrameRange {
    std::uint32_t first, last;
};

struct FrameSelection {
    std::vector<FrameRange> ranges;  // empty: every frame
    bool contains(std::uint32_t frame) const;
};

struct Options {
    std::optional<std::uint64_t> seed;
    std::optional<std::uint16_t> key_at;
    std::string assets;
    bool crc = false;
    std::string trace;  // file, or "-" for standard output
    std::string png_dir;
    FrameSelection frames;
    std::optional<int> scale;  // whole-pixel enlargement; unset: the recording's default
    bool aspect = false;       // 4:3 as a monitor showed it: 5 x 6 times the scale
    std::string gif;           // animated GIF file
    std::string video;         // video file, made by ffmpeg
    std::string y4m;           // YUV4MPEG2 file, or "-" for standard output
    std::string dump_assets_dir;  // pictures of the decoded images; no frames run
    std::optional<vornikalo::SpanPath> fillers;  // unset: the fastest the processor runs
    bool help = false;
};

// Parses argv; on a bad command line returns nullopt and sets error.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);

std::string usage_text();

// Strict parsers, also used by the tests.
std::optional<std::uint64_t> parse_unsigned(const std::string& text, std::uint64_t max);
std::optional<FrameSelection> parse_frame_list(const std::string& text);

}  // namespace capture

// The capture tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/picture_scale.h"
#include "capture/video_pipe.h"
#include "host/command_line.h"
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
    bool notice = false;  // the demo's start-up notice on standard error
    std::string trace;  // file, or "-" for standard output
    std::string png_dir;
    FrameSelection frames;
    std::optional<int> scale;  // whole-pixel enlargement; unset: the recording's default
    bool aspect = false;       // 4:3 as a monitor showed it: 5 x 6 times the scale
    std::optional<Crop> crop;  // the part of each frame --png writes
    std::string gif;           // animated GIF file, or "-" for standard output
    std::string video;         // video file, made by ffmpeg
    std::string y4m;           // YUV4MPEG2 file, or "-" for standard output
    std::optional<unsigned> fps;  // a constant frame rate for the video and the stream
    std::optional<int> quality;   // the video encoder's constant quality
    bool lossless = false;        // a video of exact pixels
    std::optional<std::string> container;  // of --video -: mkv, webm, mp4 or mov
    bool square_pixels = false;
    unsigned gif_plays = 0;       // how many times the GIF plays, 0 for ever
    std::optional<std::uint64_t> from_ms, to_ms;  // --from and --to: the part of the run recorded   // a video of 1:1 pixels rather than the 4:3 picture
    VideoSpeed speed = VideoSpeed::normal;  // the video encoder's speed against the file's size
    std::string dump_assets_dir;  // pictures of the decoded images; no frames run
    std::optional<std::uint16_t> stages_frame;  // --stages: the frame drawn step by step
    std::string stages_dir;                     // and the folder of its pictures
    std::optional<vornikalo::SpanPath> fillers;  // unset: the fastest the processor runs
    vornikalo::platform::Request request = vornikalo::platform::Request::run;
};

// Parses argv; on a bad command line returns nullopt and sets error.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);

// The program and its options, for --help, the manual page and the completion.
const vornikalo::platform::ProgramText& program_text();
std::vector<vornikalo::platform::OptionText> option_texts();

// Seconds with up to three decimals ("12", "12.5") as ms; nullopt for
// anything else.
std::optional<std::uint64_t> parse_seconds_as_ms(const std::string& text);

// Strict parsers of --frames and --crop, also used by the tests.
std::optional<FrameSelection> parse_frame_list(const std::string& text);
std::optional<Crop> parse_crop(const std::string& text);

}  // namespace capture

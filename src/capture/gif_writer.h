// An animated GIF of the recorded frames through giflib.
//
// One GIF frame per demo frame, shown for the delay that followed it. GIF
// delays are whole hundredths of a second, so each frame gets the hundredths
// that the running total crosses (55 ms frames alternate 5 and 6): the GIF
// lasts as long as the demo, to within the last 10 ms. Every frame after the
// first stores only the rectangle that changed, over the previous frame kept
// in place ("do not dispose"); an unchanged frame stores one pixel. The
// palette is the demo's, taken from the first recorded frame (the demo sets
// it up before its first frame and keeps it). The GIF loops for ever, or
// plays as many times as asked (a NETSCAPE2.0 loop count one less, none to
// play once), and
// says what it is in a comment. It is written to a file or, for "-", to
// standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/output_file.h"
#include "capture/picture_scale.h"
#include "capture/output.h"

struct GifFileType;

namespace capture {

// The hundredths of a second a frame is shown when elapsed_ms have passed
// before it and delay_ms follow it.
std::uint16_t gif_delay_cs(std::uint64_t elapsed_ms, std::uint16_t delay_ms);

class GifRecording final : public Output {
public:
    // comment: what the GIF is ("vornikalo-capture --seed 1, frames 0-550").
    // plays: how many times it plays, 0 for ever.
    GifRecording(std::string path, PixelScale scale, std::string comment, unsigned plays = 0);
    ~GifRecording() override;

    Frames frames() const override { return Frames::chosen; }
    bool writes_file() const override { return path_ != "-"; }
    bool start(std::string& error) override;
    bool frame(const RecordedFrame& frame, std::string& error) override;
    bool finish(std::string& error) override;
    void abandon() override;

private:
    bool fail(std::string& error, int gif_error);

    std::string path_;
    std::string name_;  // for messages
    std::string comment_;
    unsigned plays_;
    RecordingStream output_;
    Enlarger enlarger_;
    GifFileType* gif_ = nullptr;
    std::vector<std::uint8_t> previous_;  // the picture as the GIF shows it so far
    std::uint64_t elapsed_ms_ = 0;
};

}  // namespace capture

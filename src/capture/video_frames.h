// The recording as a video's frames: each picture in a video's colours, and
// which pictures the frames of a constant frame rate show.
//
// Colours: the palette's 8-bit RGB, as it is (RGB24, for exact pixels), or
// as BT.601 Y'CbCr, limited range (Y' 16 .. 235, Cb and Cr 16 .. 240),
// 4:2:0 with each chroma sample the mean of a 2 x 2 block (centred between
// the four, as JPEG places it), so that at even scales every pixel's colour
// is exact before compression.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "capture/output.h"
#include "capture/picture_scale.h"

namespace capture {

enum class VideoColours {
    ycbcr420,  // planes Y', Cb, Cr
    rgb24,     // red, green, blue bytes per pixel, row by row
};

class VideoPicture {
public:
    VideoPicture(PixelScale scale, VideoColours colours);
    int width() const { return enlarger_.width(); }
    int height() const { return enlarger_.height(); }

    // The frame's picture in these colours, kept until the next call.
    std::span<const std::uint8_t> convert(const RecordedFrame& frame);

private:
    Enlarger enlarger_;
    VideoColours colours_;
    std::vector<std::uint8_t> bytes_;
};

// A constant rate of fps frames a second over recorded frames shown one
// after the other, each for its delay: video frame k shows the recorded
// frame whose start is the latest at or before k / fps seconds. The error
// never exceeds one video frame, and the video lasts as long as the
// recording, rounded up to a whole video frame.
class ConstantRate {
public:
    explicit ConstantRate(unsigned fps) : fps_(fps) {}
    unsigned fps() const { return fps_; }

    // The video frames that show the next recorded frame, which lasts
    // delay_ms (none for a frame shorter than a video frame that no video
    // frame starts in).
    std::uint64_t frames_showing(std::uint16_t delay_ms);

    // The video frames that start before ms, ceil(ms * fps / 1000): those of
    // a recording that lasts ms.
    std::uint64_t frames_started_before(std::uint64_t ms) const;

private:
    unsigned fps_;
    std::uint64_t elapsed_ms_ = 0;
};

}  // namespace capture

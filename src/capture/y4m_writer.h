// The recording as a YUV4MPEG2 stream, the raw format ffmpeg and most
// players read: a constant frame rate (200 frames a second by default, at
// which every delay of the demo, a multiple of 5 ms, is a whole number of
// frames), colours as video_frames.h says, tagged C420jpeg and
// XCOLORRANGE=LIMITED, and the pixel's shape in the A field.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "capture/output.h"
#include "capture/output_file.h"
#include "capture/video_frames.h"

namespace capture {

// The rate at which every delay of the demo is a whole number of frames.
constexpr unsigned EXACT_FPS = 200;

// Writes the stream to an open file.
class Y4mStream {
public:
    // aspect: pixels 5 wide to 6 high, as a 4:3 monitor showed them.
    Y4mStream(PixelScale scale, unsigned fps, bool aspect);
    int width() const { return picture_.width(); }
    int height() const { return picture_.height(); }
    // The bytes of one frame, with its FRAME line.
    std::uint64_t frame_bytes() const;
    // The frames of a stream of a recording that lasts ms.
    std::uint64_t frames_lasting(std::uint64_t ms) const { return rate_.frames_started_before(ms); }

    // Each returns false when the file cannot be written (errno says why).
    bool write_header(std::FILE* out);
    bool write_frame(std::FILE* out, const RecordedFrame& frame);

private:
    VideoPicture picture_;
    ConstantRate rate_;
    bool aspect_;
};

// The stream in a file, or on standard output for "-".
class Y4mRecording final : public Output {
public:
    Y4mRecording(std::string path, PixelScale scale, unsigned fps, bool aspect);
    ~Y4mRecording() override;

    Frames frames() const override { return Frames::chosen; }
    bool writes_file() const override { return path_ != "-"; }
    bool start(std::string& error) override;
    bool frame(const RecordedFrame& frame, std::string& error) override;
    bool finish(std::string& error) override;
    void abandon() override;

private:
    bool fail(std::string& error) const;

    std::string path_;
    std::string name_;                   // for messages
    RecordingStream output_;
    std::FILE* out_ = nullptr;  // output_'s, while open
    bool header_written_ = false;
    Y4mStream stream_;
};

}  // namespace capture

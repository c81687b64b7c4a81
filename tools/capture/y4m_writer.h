// The recording as a video stream at a constant frame rate: YUV4MPEG2, the
// raw format ffmpeg and most players read.
//
// The rate is 1000 / g frames a second, g the greatest common divisor of the
// recorded delays in milliseconds, so that each demo frame is repeated
// delay / g times and the video lasts exactly as long as the demo. Colours:
// the palette's 8-bit RGB as BT.601 Y'CbCr, limited range (Y' 16 .. 235,
// Cb and Cr 16 .. 240), tagged XCOLORRANGE=LIMITED; 4:2:0 with each chroma
// sample the mean of a 2 x 2 block (C420jpeg), so at even scales every
// pixel's colour is exact.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/output_file.h"
#include "capture/picture_scale.h"
#include "capture/output.h"

namespace capture {

// The frame period g in ms for these delays (their greatest common divisor;
// 1 when every delay is 0).
std::uint32_t frame_period_ms(const std::vector<std::uint16_t>& delays);

// Writes the stream to an open file.
class Y4mStream {
public:
    Y4mStream(PixelScale scale, std::uint32_t period_ms);
    int width() const { return enlarger_.width(); }
    int height() const { return enlarger_.height(); }
    std::uint32_t period_ms() const { return period_ms_; }

    // Each returns false when the file cannot be written (errno says why).
    bool write_header(std::FILE* out);
    bool write_frame(std::FILE* out, const RecordedFrame& frame);

private:
    Enlarger enlarger_;
    std::uint32_t period_ms_;
    std::vector<std::uint8_t> planes_;  // Y', then Cb, then Cr of one frame
};

// The stream in a file, or on standard output for "-".
class Y4mRecording final : public Output {
public:
    Y4mRecording(std::string path, PixelScale scale, std::uint32_t period_ms);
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
    std::unique_ptr<PartialFile> file_;  // none for standard output
    std::FILE* out_ = nullptr;
    bool header_written_ = false;
    Y4mStream stream_;
};

}  // namespace capture

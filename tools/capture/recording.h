// What a recording is handed: the demo's finished frames, one by one, each
// with the delay that followed it. Each kind of recording (PNG pictures, an
// animated GIF, a YUV4MPEG2 stream, a video through ffmpeg) is a FrameSink.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vga_palette.h"

namespace capture {

struct RecordedFrame {
    std::uint16_t counter = 0;            // the demo's FrameCounter
    std::uint16_t delay_ms = 0;           // the delay that followed the frame
    const std::uint8_t* picture = nullptr;  // 320 x 200 palette indices
    const vornikalo::platform::Palette6* palette = nullptr;
};

class FrameSink {
public:
    // A recording destroyed before finish() leaves no file behind.
    virtual ~FrameSink() = default;
    // Each returns false and sets error when the recording cannot go on.
    virtual bool add(const RecordedFrame& frame, std::string& error) = 0;
    virtual bool finish(std::string& error) = 0;
};

}  // namespace capture

// What the capture tool writes, each a kind of Output: frame checksums, the
// camera's trace, PNG pictures, an animated GIF, a YUV4MPEG2 stream, a video
// through ffmpeg. Every output goes the same way through a run:
//
//   start()           opens what it writes to
//   frame() ...       takes every frame it is given, in order
//   finish()          completes it: files appear under their names only now
//   abandon()         on the way out of a failed run, instead of finish():
//                     removes what it has written
//
// Each returns false and sets error when the output cannot go on; the tool
// then abandons every output and stops with that message.
#pragma once

#include <cstdint>
#include <string>

#include "camera/camera.h"
#include "video/vga_palette.h"

namespace capture {

struct RecordedFrame {
    std::uint16_t counter = 0;              // the demo's FrameCounter
    std::uint16_t delay_ms = 0;             // the delay that followed the frame
    const std::uint8_t* picture = nullptr;  // 320 x 200 palette indices
    const vornikalo::Palette6* palette = nullptr;
    const vornikalo::CameraState* camera = nullptr;  // after the frame's camera step
};

class Output {
public:
    // Which frames an output is given: every frame of the run (checksums,
    // the trace), or only those --frames chooses (the recordings).
    enum class Frames { every, chosen };

    virtual ~Output() = default;

    virtual Frames frames() const = 0;

    // Whether it writes a file; a closed standard output then is an error
    // rather than a reader that stopped early.
    virtual bool writes_file() const = 0;

    virtual bool start(std::string& error) = 0;
    virtual bool frame(const RecordedFrame& frame, std::string& error) = 0;
    virtual bool finish(std::string& error) = 0;
    virtual void abandon() = 0;
};

}  // namespace capture

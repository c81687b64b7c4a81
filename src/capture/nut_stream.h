// One stream of uncompressed pictures in a NUT container, for ffmpeg to read
// on a pipe. NUT is the container ffmpeg reads from a pipe in which every
// picture carries its own time stamp (raw video and YUV4MPEG2 carry only a
// frame rate), so a video can keep the demo's own frame times.
//
// What is written: the file's identification string, the main header (one
// stream, one time base, a frame-code table whose every code spells its
// fields out), the stream header, an info packet, and then for each picture
// a syncpoint and the picture's frame, a key frame with its full time stamp
// and size. Every packet carries its CRC (polynomial 0x04C11DB7, start 0,
// most significant bit first), as the format asks.
//
// NUT keeps no frame lengths. Each frame of the video lasts until the next
// one's time stamp; the last one, as long as one frame at the stream's
// nominal rate, which ffmpeg takes from the info packet's "r_frame_rate" as
// the stream begins. That rate is one frame per last frame's length, so
// that the video lasts exactly as long as the recording.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace capture {

struct NutVideo {
    int width = 0;
    int height = 0;
    // The raw pixel format as NUT names it: "I420" (yuv420p), "RGB\x18" (rgb24).
    std::string_view pixel_format;
    // Time stamps count 1 / time_base_den seconds.
    std::uint32_t time_base_den = 1000;
    // The shape of a pixel, width to height.
    int sample_width = 1;
    int sample_height = 1;
    // How long the last picture is shown, in the time base's units (> 0).
    std::uint64_t last_length = 1;
};

class NutStream {
public:
    explicit NutStream(const NutVideo& video) : video_(video) {}

    // Each returns false when the file cannot be written (errno says why).
    bool write_header(std::FILE* out);
    // One picture of size bytes, shown from time pts on (in the time base's
    // units), until the next one's.
    bool write_picture(std::FILE* out, std::uint64_t pts, const std::uint8_t* picture, std::size_t size);

private:
    bool write_packet(std::FILE* out, std::uint64_t startcode, const std::vector<std::uint8_t>& body);

    NutVideo video_;
    std::vector<std::uint8_t> body_;  // the packet being made
};

}  // namespace capture

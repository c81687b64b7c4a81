// A video file made by ffmpeg from the recording's pictures, which it reads
// on a pipe as a NUT stream (nut_stream.h) of raw pictures with their own
// time stamps.
//
// Without a frame rate, every recorded frame is one video frame at its
// exact start time (time base 1 ms: a variable frame rate), lasting its
// delay; with one, frames of a constant rate (video_frames.h). ffmpeg keeps
// the time stamps as they are (-fps_mode passthrough, -enc_time_base), makes
// no B-frames (which would shift the time stamps of a file without an edit
// list), and in .mp4 and .mov puts the index before the data (fast start)
// and writes no edit list.
//
// ffmpeg is started with an argument list, never through a shell, and
// writes into a temporary file of no name (-xerror: it stops at its first
// error). In .mkv and .webm, mkvmerge then stores every frame's duration,
// which ffmpeg's Matroska writer leaves out. The video is checked (its
// frames counted by ffprobe), then copied into the output's file, which is
// renamed into place (PartialFile): whatever fails (a helper's exit code, a
// line on its standard error, a frame missing, a full disk) fails the
// recording, and nothing is left under the output's name. What the helpers
// say on standard error is kept aside and shown once the recording is over,
// off the progress bar's line.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "capture/nut_stream.h"
#include "capture/output.h"
#include "capture/output_file.h"
#include "capture/video_frames.h"

namespace capture {

// Whether the name ends in an extension of a container that --video makes
// (in any case: .mp4, .MP4).
bool is_video_file_name(std::string_view path);
// Those extensions, for messages.
std::string known_video_extensions();
// Whether the container's encoder is VP9 (.webm) rather than H.264.
bool is_vp9_file_name(std::string_view path);

// The encoders' constant-quality numbers: their ranges and the defaults,
// chosen for pixel art (hard edges, flat colours): about 50 dB (H.264) and
// 47 dB (VP9) against the uncompressed pictures, where edges show no
// ringing, at 7 MB and 5 MB for a whole run at the default scale.
constexpr int MAX_H264_QUALITY = 51;
constexpr int MAX_VP9_QUALITY = 63;
constexpr int DEFAULT_H264_QUALITY = 18;
constexpr int DEFAULT_VP9_QUALITY = 27;

// The longest time between two key frames, where a player can start.
constexpr int KEY_FRAME_SECONDS = 2;

// How hard the encoder works: a faster encoding makes a larger file at the
// same quality.
enum class VideoSpeed { fast, normal, small };

struct VideoSettings {
    PixelScale scale;
    bool aspect = false;             // 5:6 pixels, as metadata
    std::optional<unsigned> fps;     // a constant rate; none: each frame at its time
    std::optional<int> quality;      // the encoder's constant quality; none: the default
    bool lossless = false;           // exact pixels: RGB, lossless coding
    VideoSpeed speed = VideoSpeed::normal;
    std::string comment;             // what the recording is, in its metadata
    std::string title;               // its title, in its metadata
    // A name whose extension says the container: the file's own, or for
    // standard output that of --container.
    std::string kind;
    // The delay of the last frame (of those with one), which the stream must
    // tell beforehand to give that frame its length (nut_stream.h).
    std::uint16_t last_delay_ms = 1;
    // The longest delay of a frame, for the key frames' spacing.
    std::uint16_t longest_delay_ms = 1;
};

class VideoRecording final : public Output {
public:
    VideoRecording(const std::string& path, const VideoSettings& settings);
    ~VideoRecording() override;

    Frames frames() const override { return Frames::chosen; }
    bool writes_file() const override { return true; }
    // Starts ffmpeg; false with a message when it cannot run (not installed).
    bool start(std::string& error) override;
    bool frame(const RecordedFrame& frame, std::string& error) override;
    bool finish(std::string& error) override;
    // A still running ffmpeg is stopped and its file removed.
    void abandon() override;

private:
    bool wait_for_ffmpeg(std::string& error);
    bool store_durations(std::string& error);
    bool check_frames(std::string& error);
    bool fail(std::string& error, const std::string& why);
    void show_ffmpeg_messages();

    std::string path_;
    std::string name_;  // for messages
    VideoSettings settings_;
    std::unique_ptr<PartialFile> file_;
    VideoPicture picture_;
    NutStream stream_;
    std::optional<ConstantRate> rate_;
    std::uint64_t elapsed_ = 0;  // in the stream's time base: ms, or frames of the rate
    std::vector<std::uint64_t> starts_;  // of the video frames, in the stream's time base
    int output_ = -1;   // the output's file (aside, or in place)
    int encoded_ = -1;  // what ffmpeg writes: a temporary file of no name
    pid_t ffmpeg_ = -1;
    std::FILE* input_ = nullptr;     // ffmpeg's standard input
    std::FILE* messages_ = nullptr;  // ffmpeg's standard error
};

}  // namespace capture

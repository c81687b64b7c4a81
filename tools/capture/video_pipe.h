// A video file made by ffmpeg from the recording's YUV4MPEG2 stream, which
// it reads on a pipe. ffmpeg is started with an argument list, never through
// a shell, and writes FILE.partial (named with "file:", so that no name is
// taken for another protocol); the file is renamed to FILE once ffmpeg has
// finished it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "capture/output_file.h"
#include "capture/y4m_writer.h"

namespace capture {

// Whether the name ends in an extension of a container that --video makes.
bool is_video_file_name(std::string_view path);
// Those extensions, for messages.
std::string known_video_extensions();

class VideoRecording final : public Output {
public:
    VideoRecording(const std::string& path, PixelScale scale, std::uint32_t period_ms);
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

    std::string path_;
    std::unique_ptr<PartialFile> file_;
    Y4mStream stream_;
    pid_t ffmpeg_ = -1;
    std::FILE* input_ = nullptr;  // ffmpeg's standard input
    bool header_written_ = false;
};

}  // namespace capture

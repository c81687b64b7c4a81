#include "capture/video_pipe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/system_files.h"

// Where the message for a missing ffmpeg sends the user.
#ifdef _WIN32
#define FFMPEG_INSTALL_HINT "ffmpeg.exe must be in a folder on PATH"
#else
#define FFMPEG_INSTALL_HINT "on Debian: apt-get install ffmpeg"
#endif

namespace capture {

namespace {

struct Container {
    std::string_view extension;  // in lower case
    std::string_view format;     // ffmpeg's name for it
    bool vp9;                    // VP9 rather than H.264
    bool quicktime;              // mp4 and mov; else Matroska
};

constexpr Container CONTAINERS[] = {
    {".mp4", "mp4", false, true},
    {".m4v", "mp4", false, true},
    {".mov", "mov", false, true},
    {".mkv", "matroska", false, false},
    {".webm", "webm", true, false},
};

const Container* container_of(std::string_view path) {
    for (const Container& c : CONTAINERS) {
        if (path.size() <= c.extension.size()) continue;
        const std::string_view end = path.substr(path.size() - c.extension.size());
        if (std::equal(end.begin(), end.end(), c.extension.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return &c;
    }
    return nullptr;
}

// The encoder's options: H.264 at x264's default speed; VP9 at its good
// setting and speed 2, which on these pictures makes files half the size of
// its realtime setting's at the same quality, in about 5 times the time.
std::vector<std::string> codec_arguments(const Container& container, const VideoSettings& settings) {
    const std::vector<std::string> ycbcr_tags{"-pix_fmt", "yuv420p", "-color_range", "tv",
                                              "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                                              "-color_trc", "smpte170m"};
    std::vector<std::string> arguments;
    if (container.vp9) {
        arguments = {"-c:v", "libvpx-vp9", "-deadline", "good", "-cpu-used", "2", "-row-mt", "1"};
        if (settings.lossless) {
            arguments.insert(arguments.end(), {"-lossless", "1", "-pix_fmt", "gbrp"});
        } else {
            arguments.insert(arguments.end(), {"-crf", std::to_string(settings.quality.value_or(DEFAULT_VP9_QUALITY)),
                                               "-b:v", "0"});
            arguments.insert(arguments.end(), ycbcr_tags.begin(), ycbcr_tags.end());
        }
    } else if (settings.lossless) {
        // Lossless H.264 of Y'CbCr would round the colours: RGB is exact.
        arguments = {"-c:v", "libx264rgb", "-qp", "0", "-bf", "0", "-pix_fmt", "rgb24"};
    } else {
        arguments = {"-c:v", "libx264", "-crf", std::to_string(settings.quality.value_or(DEFAULT_H264_QUALITY)),
                     "-bf", "0"};
        arguments.insert(arguments.end(), ycbcr_tags.begin(), ycbcr_tags.end());
    }
    return arguments;
}

NutVideo nut_video(const VideoPicture& picture, const VideoSettings& settings) {
    NutVideo video;
    video.width = picture.width();
    video.height = picture.height();
    video.pixel_format = settings.lossless ? std::string_view("RGB\x18", 4) : std::string_view("I420");
    video.time_base_den = settings.fps.value_or(1000);
    video.sample_width = settings.aspect ? 5 : 1;
    video.sample_height = settings.aspect ? 6 : 1;
    video.last_length = settings.fps ? 1 : settings.last_delay_ms;
    return video;
}

}  // namespace

bool is_video_file_name(std::string_view path) { return container_of(path) != nullptr; }

bool is_vp9_file_name(std::string_view path) {
    const Container* container = container_of(path);
    return container != nullptr && container->vp9;
}

std::string known_video_extensions() {
    std::string list;
    for (const Container& c : CONTAINERS)
        list += (list.empty() ? "" : &c == std::end(CONTAINERS) - 1 ? " or " : ", ") + std::string(c.extension);
    return list;
}

VideoRecording::VideoRecording(const std::string& path, const VideoSettings& settings)
    : path_(path),
      settings_(settings),
      picture_(settings.scale, settings.lossless ? VideoColours::rgb24 : VideoColours::ycbcr420),
      stream_(nut_video(picture_, settings)) {
    if (settings.fps) rate_.emplace(*settings.fps);
}

VideoRecording::~VideoRecording() { abandon(); }

void VideoRecording::abandon() {
    if (input_ != nullptr) std::fclose(input_);
    input_ = nullptr;
    if (ffmpeg_.pid > 0) {
        forget_child(ffmpeg_.pid);
        kill_child(ffmpeg_.pid);
        wait_for_child(ffmpeg_);
    }
    show_ffmpeg_messages();
    file_.reset();  // an uncommitted partial file is removed
}

void VideoRecording::show_ffmpeg_messages() {
    if (messages_ == nullptr) return;
    std::rewind(messages_);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, messages_)) > 0;)
        std::fwrite(buffer, 1, got, stderr);
    std::fclose(messages_);
    messages_ = nullptr;
}

bool VideoRecording::start(std::string& error) {
    file_ = std::make_unique<PartialFile>(path_);
    // Made here first, so that an output that cannot be written is told as
    // for every other recording, before ffmpeg starts.
    std::FILE* made = file_->open();
    if (made == nullptr) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(made);
    // The options admit only names that container_of knows.
    const Container& container = *container_of(path_);
    const std::string time_base = "1:" + std::to_string(settings_.fps.value_or(1000));
    std::vector<std::string> arguments{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                       "-f", "nut", "-i", "pipe:0"};
    for (std::string& a : codec_arguments(container, settings_)) arguments.push_back(std::move(a));
    arguments.insert(arguments.end(), {"-fps_mode", "passthrough", "-enc_time_base", time_base});
    // The index before the data, so that a player can start before the
    // whole file has come.
    if (container.quicktime) {
        arguments.insert(arguments.end(), {"-movflags", "+faststart", "-use_editlist", "0"});
        if (!settings_.fps) arguments.insert(arguments.end(), {"-video_track_timescale", "1000"});
    } else {
        arguments.insert(arguments.end(), {"-cues_to_front", "1"});
    }
    arguments.insert(arguments.end(), {"-metadata", "comment=" + settings_.comment, "-f",
                                       std::string(container.format), "file:" + file_->partial_path()});
    messages_ = vornikalo::platform::open_scratch_file();
    if (messages_ == nullptr) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    const int spawned = start_child(arguments, messages_, ffmpeg_);
    if (spawned != 0) {
        error = spawned == ENOENT
                    ? "--video needs ffmpeg, which is not installed (" FFMPEG_INSTALL_HINT
                      "); --y4m FILE writes the same frames without it"
                    : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    watch_child(ffmpeg_.pid);
    input_ = ffmpeg_.input;
    if (stream_.write_header(input_)) return true;
    if (wait_for_ffmpeg(error)) error = "cannot make " + path_ + ": ffmpeg stopped reading";
    return false;
}

bool VideoRecording::frame(const RecordedFrame& frame, std::string& error) {
    // A frame is one video frame for its delay, or those of the constant
    // rate that start within it; a frame shown for no time is none.
    const std::uint64_t shown = rate_ ? rate_->frames_showing(frame.delay_ms) : frame.delay_ms > 0;
    bool written = true;
    if (shown > 0) {
        const std::span<const std::uint8_t> picture = picture_.convert(frame);
        const std::uint64_t length = rate_ ? 1 : frame.delay_ms;
        for (std::uint64_t k = 0; k < shown && written; ++k, elapsed_ += length)
            written = stream_.write_picture(input_, elapsed_, picture.data(), picture.size());
    }
    if (written) return true;
    // ffmpeg stopped reading; it has said why on standard error.
    if (wait_for_ffmpeg(error)) error = "cannot make " + path_ + ": ffmpeg stopped reading";
    return false;
}

bool VideoRecording::finish(std::string& error) {
    const bool made = wait_for_ffmpeg(error) && file_->commit(error);
    show_ffmpeg_messages();
    return made;
}

bool VideoRecording::wait_for_ffmpeg(std::string& error) {
    const bool flushed = input_ != nullptr && std::fclose(input_) == 0;
    input_ = nullptr;
    forget_child(ffmpeg_.pid);
    const std::optional<int> code = wait_for_child(ffmpeg_);
    if (code != 0) {
        error = "cannot make " + path_ + ": ffmpeg failed" +
                (code ? " (exit code " + std::to_string(*code) + ")" : std::string());
        return false;
    }
    if (!flushed) {
        error = "cannot make " + path_ + ": ffmpeg stopped reading";
        return false;
    }
    return true;
}

}  // namespace capture

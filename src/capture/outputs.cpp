/*
 * Turns the parsed options into the list of outputs a recording feeds, and holds the two that
 * write lines of text. A text output is started, given its frames and then either finished, which
 * puts a file in place, or abandoned; its subclasses supply just the line for a frame. The scale
 * and frame rate helpers are shared by make_outputs and stream_size_notice, so the size told
 * beforehand comes from the same settings as the stream itself.
 */
#include "capture/outputs.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/gif_writer.h"
#include "arith/screen.h"
#include "capture/output_file.h"
#include "capture/png_writer.h"
#include "capture/video_pipe.h"
#include "capture/y4m_writer.h"
#include "host/picture_crc.h"
#include "host/command_line.h"
#include "host/safe_files.h"

namespace capture {

namespace {

// Lines of text, one per frame, on standard output ("-") or in a file that
// appears under its name when complete.
class TextLines : public Output {
public:
    // path_ is declared before stream_, so it is copied before the argument is moved from. With
    // the members the other way round it would copy a moved-from string.
    explicit TextLines(std::string path) : path_(path), stream_(std::move(path)) {}

    Frames frames() const override { return Frames::every; }
    bool writes_file() const override { return !stream_.to_standard_output(); }

    bool start(std::string& error) override {
        out_ = stream_.open(error);
        return out_ != nullptr;
    }

    bool frame(const RecordedFrame& frame, std::string& error) override {
        write_line(out_, frame);
        // Standard output's errors are the tool's to judge (a reader that
        // stopped early ends the run quietly).
        return out_ == stdout || std::ferror(out_) == 0 || fail(error);
    }

    // The file is committed only after a close that worked, since closing writes out what is still
    // buffered. close is not given error, so fail fills it in; commit sets its own. Standard
    // output is neither closed nor committed here.
    bool finish(std::string& error) override {
        if (out_ == stdout) return true;
        out_ = nullptr;
        return (stream_.close() || fail(error)) && stream_.commit(error);
    }

    void abandon() override {
        out_ = nullptr;
        stream_.abandon();
    }

private:
    virtual void write_line(std::FILE* out, const RecordedFrame& frame) = 0;

    // Returns false so that it can end a chain of ||. It reads errno, so nothing that may change
    // errno can come between the failed call and this one.
    bool fail(std::string& error) const {
        error = "cannot write " + path_ + ": " + vornikalo::platform::write_error_text(errno);
        return false;
    }

    std::string path_;
    RecordingStream stream_;
    std::FILE* out_ = nullptr;  // the stream's, while open
};

// --crc: 'frame <counter> <crc32> <delay ms>'.
class Checksums final : public TextLines {
public:
    Checksums() : TextLines("-") {}

private:
    void write_line(std::FILE* out, const RecordedFrame& f) override {
        std::fprintf(out, "frame %u %08x %u\n", static_cast<unsigned>(f.counter),
                     vornikalo::platform::picture_crc(f.picture), static_cast<unsigned>(f.delay_ms));
    }
};

// --trace: 'camera <counter> <x> <y> <z> <angle_x> <angle_y> <angle_z>'.
class CameraTrace final : public TextLines {
public:
    using TextLines::TextLines;

private:
    void write_line(std::FILE* out, const RecordedFrame& f) override {
        const vornikalo::CameraState& c = *f.camera;
        std::fprintf(out, "camera %u %d %d %d %d %d %d\n", static_cast<unsigned>(f.counter),
                     c.position_x, c.position_y, c.position_z, c.angle_x, c.angle_y, c.angle_z);
    }
};

// Pictures and GIFs keep the pixels by default; a video doubles them, so
// that its 4:2:0 colour (one sample per 2 x 2 block) stays sharp. With
// --aspect, pictures and GIFs repeat each pixel 5 x 6 times (viewers ignore
// their aspect fields); the video streams mark the pixel's shape.
PixelScale picture_scale(const Options& options) { return pixel_scale(options.scale, options.aspect, 1); }
// --aspect is passed as false, so it never changes a video's size: 320 x 200 becomes 640 x 400
// with or without it, and 960 x 600 with --scale 3.
PixelScale video_scale(const Options& options) { return pixel_scale(options.scale, false, 2); }

unsigned stream_fps(const Options& options) { return options.fps.value_or(EXACT_FPS); }

}  // namespace

Outputs make_outputs(const Options& options, const std::string& run, const RunOutline& outline) {
    // For frames 0 to 9 of a run this ends in ", frames 0-9". The pictures are given run alone,
    // since PngSequence adds the number of each frame itself.
    const std::string recording = run + ", frames " + outline.frames_text(options.frames);

    Outputs outputs;
    if (options.crc) outputs.push_back(std::make_unique<Checksums>());
    if (!options.trace.empty()) outputs.push_back(std::make_unique<CameraTrace>(options.trace));
    if (!options.png_dir.empty())
        outputs.push_back(std::make_unique<PngSequence>(options.png_dir, picture_scale(options), run, options.crop));
    if (!options.gif.empty())
        outputs.push_back(std::make_unique<GifRecording>(options.gif, picture_scale(options), recording, options.gif_plays));
    if (!options.y4m.empty())
        outputs.push_back(
            std::make_unique<Y4mRecording>(options.y4m, video_scale(options), stream_fps(options), options.aspect));
    if (!options.video.empty()) {
        VideoSettings video;
        video.scale = video_scale(options);
        video.aspect = !options.square_pixels;
        video.fps = options.fps;
        video.quality = options.quality;
        video.lossless = options.lossless;
        video.speed = options.speed;
        video.comment = recording;
        video.title = recording_title();
        video.kind = video_kind(options);
        // last_delay_ms gives 0 when no chosen frame has a delay, and the video is then told 1.
        // The type is spelled out because std::max cannot deduce one from a uint16_t and an int.
        video.last_delay_ms = std::max<std::uint16_t>(outline.last_delay_ms(options.frames), 1);
        // max_element of an empty list gives its end, which must not be read. The longest delay is
        // taken over the whole run, chosen frames or not.
        if (!outline.delays_ms.empty())
            video.longest_delay_ms = *std::max_element(outline.delays_ms.begin(), outline.delays_ms.end());
        outputs.push_back(std::make_unique<VideoRecording>(options.video, video));
    }
    return outputs;
}

std::string recording_title() {
    std::string version = vornikalo::platform::version_text(program_text());
    while (!version.empty() && version.back() == '\n') version.pop_back();
    return "Vornikalo 99, recorded by " + version;
}

std::string video_kind(const Options& options) {
    // Standard output without --container gives "-.mkv". A file's path is returned whole, and
    // --container is not looked at.
    return options.video == "-" ? "-." + options.container.value_or("mkv") : options.video;
}

// Asks the very list make_outputs builds, so a new kind of output counts here without a change.
// The outputs are dropped without being started.
bool records_frames(const Options& options) {
    for (const auto& output : make_outputs(options, {}, outline_run(options.key_at)))
        if (output->frames() == Output::Frames::chosen) return true;
    return false;
}

std::optional<std::string> stream_size_notice(const Options& options, const RunOutline& outline) {
    if (options.y4m.empty()) return std::nullopt;
    constexpr std::uint64_t LARGE = 1000000000;  // 1 GB
    const Y4mStream stream(video_scale(options), stream_fps(options), options.aspect);
    // Counted from how long the chosen frames last, not from how many there are, because the
    // stream runs at one fixed rate.
    const std::uint64_t frames = stream.frames_lasting(outline.length_ms(options.frames));
    const std::uint64_t bytes = frames * stream.frame_bytes();
    if (bytes <= LARGE) return std::nullopt;
    char notice[200];
    std::snprintf(notice, sizeof notice,
                  "the YUV4MPEG2 stream will be %.2f GB (%llu frames of %d x %d at %u a second); --fps, --scale "
                  "or --frames make it smaller",
                  static_cast<double>(bytes) / 1e9, static_cast<unsigned long long>(frames), stream.width(),
                  stream.height(), stream_fps(options));
    return notice;
}

}  // namespace capture

// vornikalo-capture: the whole demo under virtual time with no window, its
// frames recorded as checksums, a camera trace, pictures, an animated GIF or
// a video.
//
// One run of the demo hands every frame to each output. What a recording
// needs to know beforehand (how many frames it gets, for the progress bar;
// how long it lasts, for a stream's size) follows from the options alone
// (run_outline.h).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture/dump_assets.h"
#include "capture/options.h"
#include "capture/output_file.h"
#include "capture/outputs.h"
#include "capture/png_writer.h"
#include "capture/progress.h"
#include "capture/run_outline.h"
#include "capture/stages.h"
#include "capture/video_pipe.h"
#include "driver/demo.h"
#include "headless/headless_run.h"
#include "host/host_files.h"

namespace {

using namespace vornikalo;

constexpr int EXIT_USAGE = 2;

// The one way out of a failed run: thrown, so that every output on the way
// is abandoned and the machine goes back to text mode before the message.
struct Failure {
    std::string message;
};

// A reader that stops early (vornikalo-capture --crc | head -1) ends the run
// quietly unless a file is being written; any other failed write to
// standard output is an error.
struct ReaderStopped {};

void check_standard_output(bool writing_files) {
    if (!std::ferror(stdout)) return;
    const int why = errno;
    if (why == EPIPE && !writing_files) throw ReaderStopped{};
    throw Failure{std::string("cannot write to standard output: ") + std::strerror(why)};
}

// One run of the demo under virtual time. The demo's start-up notice is
// shown as a line of its own once it is complete (or, when the demo cannot
// start, followed by the stop's message); the line's end that leaving
// graphics mode writes is not needed then.
class Run {
public:
    Run(const Tables& tables, const capture::Options& options, std::optional<std::uint64_t> seed)
        : console_(::open_memstream(&console_text_, &console_bytes_)),
          run_(tables, {.seed = seed, .key_at = options.key_at, .asset_path = options.assets,
                        .console = console_ != nullptr ? console_ : stderr, .span_path = options.fillers}) {
        const auto& stop = run_.stop();
        show_notice(stop ? "" : "\n");
        if (stop) platform::stop_program(*stop);
        if (!seed)
            std::fprintf(stderr, "vornikalo-capture: seed %llu\n", static_cast<unsigned long long>(run_.seed()));
    }
    ~Run() {
        run_.finish();
        if (console_ != nullptr) std::fclose(console_);
        std::free(console_text_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    platform::HeadlessRun& run() { return run_; }
    std::uint64_t seed() const { return run_.seed(); }

    // Runs the demo to its end, handing on_frame every frame once it has
    // been shown and its delay is known.
    template <typename OnFrame>
    void play(OnFrame on_frame) {
        while (const platform::RunFrame* frame = run_.next())
            on_frame(capture::RecordedFrame{frame->counter, frame->delay_ms, frame->picture->data(),
                                            frame->palette, &frame->camera});
    }

private:
    void show_notice(const char* line_end) {
        if (console_ == nullptr) return;
        std::fflush(console_);
        std::fwrite(console_text_, 1, console_bytes_, stderr);
        std::fputs(line_end, stderr);
        std::fflush(stderr);
    }

    // What the demo writes on its console, kept until it is shown.
    char* console_text_ = nullptr;
    std::size_t console_bytes_ = 0;
    std::FILE* console_;
    platform::HeadlessRun run_;
};

// The frames a recording gets, checked before anything is written: none is
// an error; fewer than --frames asks for, a notice.
std::size_t frames_to_record(const capture::Options& options, const capture::RunOutline& outline) {
    const std::size_t count = outline.frames_in_run(options.frames);
    const std::string run_frames = "frames 0 to " + std::to_string(outline.last_frame);
    const std::string key =
        options.key_at ? " (with a key from frame " + std::to_string(*options.key_at) + ")" : "";
    if (count == 0)
        throw Failure{"none of the frames of --frames is in this run, which has " + run_frames + key};
    const bool beyond = std::any_of(options.frames.ranges.begin(), options.frames.ranges.end(),
                                    [&](const capture::FrameRange& r) { return r.last > outline.last_frame; });
    if (beyond)
        std::fprintf(stderr, "vornikalo-capture: this run has %s%s; recording frames %s\n", run_frames.c_str(),
                     key.c_str(), outline.frames_text(options.frames).c_str());
    return count;
}

// What made the recordings, as they say it: the command that makes the
// same frames.
std::string describe_run(const capture::Options& options, std::uint64_t seed) {
    return capture::describe_run(seed, options.key_at);
}

void dump_assets(const Tables& tables, const capture::Options& options) {
    bool made = false;
    std::string error;
    if (!capture::make_folder(options.dump_assets_dir, made, error)) throw Failure{error};
    Run run(tables, options, options.seed);
    if (!capture::dump_assets(run.run().demo(), tables, options.dump_assets_dir, error)) throw Failure{error};
}

void write_stages(const Tables& tables, const capture::Options& options) {
    std::string error;
    Run run(tables, options, options.seed);
    if (!capture::write_stages(run.run(), options, error)) throw Failure{error};
}

// The file formats that names say by their extensions, and the option
// that writes each.
struct NamedFormat {
    const char* extension;
    const char* option;
};
constexpr NamedFormat NAMED_FORMATS[] = {
    {".gif", "--gif"},   {".y4m", "--y4m"},   {".mp4", "--video"}, {".m4v", "--video"}, {".mov", "--video"},
    {".mkv", "--video"}, {".webm", "--video"}, {".png", "--png"},  {".txt", "--trace"},
};

// A name whose extension says another format than its option writes is
// refused: --gif demo.mp4 would make a GIF that players take for a video.
void check_extension(const std::string& option, const std::string& path) {
    if (path.empty() || path == "-") return;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return;
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedFormat& format : NAMED_FORMATS)
        if (extension == format.extension && option != format.option)
            throw Failure{option + " " + path + ": a " + extension + " name is for " + format.option +
                          "; give " + option + " a name of its own kind (see --help)"};
}

// Two outputs given one file would write over each other.
void check_distinct_names(const capture::Options& options) {
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& [option, path] : {std::pair{"--trace", options.trace}, std::pair{"--png", options.png_dir},
                                       std::pair{"--gif", options.gif}, std::pair{"--y4m", options.y4m},
                                       std::pair{"--video", options.video}}) {
        if (path.empty() || path == "-") continue;
        // The folder as it is, the name as given: a link at the name is
        // replaced, not followed.
        const std::filesystem::path given(path);
        std::error_code error;
        const std::string same =
            (std::filesystem::weakly_canonical(given.parent_path().empty() ? "." : given.parent_path(), error) /
             given.filename())
                .string();
        for (const auto& [other_option, other] : named)
            if (other == (error ? path : same))
                throw Failure{other_option + " and " + std::string(option) + " would both write " + path +
                              "; give each its own name"};
        named.emplace_back(option, error ? path : same);
    }
}

// Checks what cannot be seen from the options one by one.
void check_outputs(const capture::Options& options) {
    check_distinct_names(options);
    check_extension("--trace", options.trace);
    check_extension("--gif", options.gif);
    check_extension("--y4m", options.y4m);
    std::vector<std::string> on_standard_output;
    if (options.y4m == "-") on_standard_output.push_back("--y4m -");
    if (options.gif == "-") on_standard_output.push_back("--gif -");
    if (options.crc) on_standard_output.push_back("--crc");
    if (options.trace == "-") on_standard_output.push_back("--trace -");
    if (options.video == "-") on_standard_output.push_back("--video -");
    if (on_standard_output.size() > 1)
        throw Failure{on_standard_output[0] + " and " + on_standard_output[1] +
                      " would both write to standard output; send one of them to a file (see --help)"};
    for (const auto& [name, binary] :
         {std::pair{"--y4m -", "video"}, std::pair{"--gif -", "a GIF"}, std::pair{"--video -", "video"}})
        if (!on_standard_output.empty() && on_standard_output[0] == name && ::isatty(STDOUT_FILENO))
            throw Failure{std::string(name) + " writes " + binary +
                          " to standard output, which is a terminal here; send it to a file or a program "
                          "(see --help)"};
    if (options.video.empty() && (options.quality || options.lossless))
        throw Failure{std::string(options.quality ? "--quality" : "--lossless") +
                      " is for --video (see --help)"};
    if (options.quality && options.lossless)
        throw Failure{"--quality and --lossless both set the video's quality; give one of them"};
    if (options.container && options.video != "-")
        throw Failure{"--container is for --video - (a file's name says its container)"};
    const int max_quality = capture::is_vp9_file_name(capture::video_kind(options)) ? capture::MAX_VP9_QUALITY
                                                                     : capture::MAX_H264_QUALITY;
    if (options.quality && *options.quality > max_quality)
        throw Failure{"--quality for " + options.video + " goes from 0 to " + std::to_string(max_quality) +
                      ", not " + std::to_string(*options.quality)};
    if (options.fps && options.video.empty() && options.y4m.empty())
        throw Failure{"--fps is for --video and --y4m (see --help)"};
    // 4:2:0 colour has one sample for each 2 x 2 pixels: pixels of an odd
    // size would share their colour with their neighbours'.
    // A stream is material for other tools: told, not refused.
    const int scale = options.scale.value_or(2);
    if (scale % 2 == 1 && !options.video.empty() && !options.lossless)
        throw Failure{"--scale " + std::to_string(scale) +
                      " with --video: 4:2:0 colour (one colour for each 2 x 2 pixels) would smear the edges of "
                      "pixels of an odd size; give an even --scale, or --lossless"};
    if (scale % 2 == 1 && !options.y4m.empty())
        std::fprintf(stderr, "vornikalo-capture: --scale %d with --y4m: its 4:2:0 colour (one colour for each 2 x 2 "
                             "pixels) smears the edges of pixels of an odd size; an even --scale keeps them sharp\n",
                     scale);
    const bool h264 = !options.video.empty() && !capture::is_vp9_file_name(capture::video_kind(options));
    if (h264 && options.lossless)
        std::fprintf(stderr, "vornikalo-capture: --lossless H.264 is in RGB, which ffmpeg, mpv and VLC play right "
                             "and browsers show in wrong colours\n");
    if (h264 && options.quality == 0)
        std::fprintf(stderr, "vornikalo-capture: --quality 0 is lossless H.264, of the High 4:4:4 Predictive "
                             "profile, which browsers and many players do not play; 1 and above keep the High "
                             "profile\n");
}

// --from and --to as the frames they choose.
capture::Options with_times_as_frames(const capture::Options& options) {
    if (!options.from_ms && !options.to_ms) return options;
    if (!options.frames.ranges.empty()) throw Failure{"--frames and --from or --to both choose frames; give one"};
    const capture::RunOutline outline = capture::outline_run(options.key_at);
    const std::uint64_t from = options.from_ms.value_or(0);
    const std::uint64_t to = options.to_ms.value_or(UINT64_MAX);
    capture::Options chosen = options;
    bool empty = false;
    chosen.frames = outline.frames_shown(from, to, empty);
    if (empty || from >= to) {
        const std::uint64_t run_ms = outline.length_ms({});
        char length[32];
        std::snprintf(length, sizeof length, "%.3f", static_cast<double>(run_ms) / 1000);
        throw Failure{"no frame is shown between --from and --to: the run lasts " + std::string(length) + " s"};
    }
    return chosen;
}

void capture_run(const capture::Options& given, capture::Outputs& outputs) {
    const capture::Options options = with_times_as_frames(given);
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    if (!options.dump_assets_dir.empty()) {
        dump_assets(*tables, options);
        return;
    }
    if (options.stages_frame) {
        write_stages(*tables, options);
        return;
    }
    Run run(*tables, options, options.seed);
    const bool recording = capture::records_frames(options);
    const capture::RunOutline outline = capture::outline_run(options.key_at);
    std::size_t recorded = 0;
    if (recording) {
        recorded = frames_to_record(options, outline);
        if (const auto notice = capture::stream_size_notice(options, outline))
            std::fprintf(stderr, "vornikalo-capture: %s\n", notice->c_str());
    }
    outputs = capture::make_outputs(options, describe_run(options, run.seed()), outline);
    bool writing_files = false;
    std::string error;
    for (const auto& output : outputs) {
        writing_files = writing_files || output->writes_file();
        if (!output->start(error)) throw Failure{error};
    }
    std::optional<capture::ProgressBar> progress;
    if (recording) progress.emplace(recorded);

    run.play([&](const capture::RecordedFrame& frame) {
        const bool chosen = options.frames.contains(frame.counter);
        for (const auto& output : outputs) {
            if (output->frames() == capture::Output::Frames::chosen && !chosen) continue;
            const bool written = output->frame(frame, error);
            check_standard_output(writing_files);
            if (!written) throw Failure{error};
        }
        if (chosen && progress) progress->advance();
    });
    progress.reset();
    for (const auto& output : outputs)
        if (!output->finish(error)) throw Failure{error};
    std::fflush(stdout);
    check_standard_output(writing_files);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed standard output shows as EPIPE instead
    capture::Outputs outputs;
    try {
        std::string error;
        const auto parsed = capture::parse_options(argc, argv, error);
        if (!parsed) return platform::report_bad_command_line(capture::program_text(), error);
        const capture::Options& options = *parsed;
        if (options.request != platform::Request::run)
            return platform::answer_request(options.request, capture::program_text(), capture::option_texts());
        check_outputs(options);
        capture::remove_partial_files_on_interrupt();
        capture_run(options, outputs);
        return 0;
    } catch (const Failure& failure) {
        for (const auto& output : outputs) output->abandon();
        std::fprintf(stderr, "vornikalo-capture: %s\n", failure.message.c_str());
        return EXIT_USAGE;
    } catch (const ReaderStopped&) {
        for (const auto& output : outputs) output->abandon();
        return 0;
    }
}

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

// One run of the demo under virtual time. The demo's start-up notice
// belongs to its screen, not to a recording's log: it is kept, and shown on
// standard error only when the demo cannot start (before the stop's
// message) or --notice asks, as a line of its own once it is complete; the
// line's end that leaving graphics mode writes is not needed then.
class Run {
public:
    Run(const Tables& tables, const capture::Options& options, std::optional<std::uint64_t> seed)
        : console_(::open_memstream(&console_text_, &console_bytes_)),
          run_(tables, {seed, options.key_at, options.assets, console_ != nullptr ? console_ : stderr,
                        options.fillers}) {
        const auto& stop = run_.stop();
        if (stop || options.notice) show_notice(stop ? "" : "\n");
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
    std::string run = "vornikalo-capture --seed " + std::to_string(seed);
    if (options.key_at) run += " --key-at " + std::to_string(*options.key_at);
    return run;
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

// Checks what cannot be seen from the options one by one.
void check_outputs(const capture::Options& options) {
    std::vector<std::string> on_standard_output;
    if (options.y4m == "-") on_standard_output.push_back("--y4m -");
    if (options.gif == "-") on_standard_output.push_back("--gif -");
    if (options.crc) on_standard_output.push_back("--crc");
    if (options.trace == "-") on_standard_output.push_back("--trace -");
    if (on_standard_output.size() > 1)
        throw Failure{on_standard_output[0] + " and " + on_standard_output[1] +
                      " would both write to standard output; send one of them to a file (see --help)"};
    for (const auto& [name, binary] : {std::pair{"--y4m -", "video"}, std::pair{"--gif -", "a GIF"}})
        if (!on_standard_output.empty() && on_standard_output[0] == name && ::isatty(STDOUT_FILENO))
            throw Failure{std::string(name) + " writes " + binary +
                          " to standard output, which is a terminal here; send it to a file or a program "
                          "(see --help)"};
    if (options.video.empty() && (options.quality || options.lossless))
        throw Failure{std::string(options.quality ? "--quality" : "--lossless") +
                      " is for --video (see --help)"};
    if (options.quality && options.lossless)
        throw Failure{"--quality and --lossless both set the video's quality; give one of them"};
    const int max_quality = capture::is_vp9_file_name(options.video) ? capture::MAX_VP9_QUALITY
                                                                     : capture::MAX_H264_QUALITY;
    if (options.quality && *options.quality > max_quality)
        throw Failure{"--quality for " + options.video + " goes from 0 to " + std::to_string(max_quality) +
                      ", not " + std::to_string(*options.quality)};
    if (options.fps && options.video.empty() && options.y4m.empty())
        throw Failure{"--fps is for --video and --y4m (see --help)"};
}

void capture_run(const capture::Options& options, capture::Outputs& outputs) {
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

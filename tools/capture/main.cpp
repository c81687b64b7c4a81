// vornikalo-capture: the whole demo under virtual time with no window, its
// frames recorded as checksums, a camera trace, pictures, an animated GIF or
// a video.
//
// A recording (--png, --gif, --video, --y4m) runs the demo twice: the first
// run lists the recorded frames and their delays, which fix a video's frame
// rate and the progress bar's length; the second, identical under virtual
// time, hands every frame to each output.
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
#include "driver/demo.h"
#include "platform/headless.h"
#include "platform/host_files.h"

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

// One run of the demo under virtual time. A run that stops midway returns
// to text mode, which ends the notice line, so that a message stands on a
// line of its own.
class Run {
public:
    Run(const capture::Options& options, std::optional<std::uint64_t> seed)
        : host_({seed, options.assets, stderr}) {
        demo_->raster.span_path = options.fillers.value_or(fastest_span_path());
        if (const auto stop = start_demo(*demo_, host_)) platform::stop_program(*stop);
        if (!seed)
            std::fprintf(stderr, "vornikalo-capture: seed %llu\n",
                         static_cast<unsigned long long>(host_.seed_used()));
    }
    ~Run() {
        if (host_.in_graphics_mode()) host_.leave_graphics_mode();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Demo& demo() { return *demo_; }
    std::uint64_t seed() const { return host_.seed_used(); }

    // Runs the demo to its end, handing on_frame every frame once it has
    // been shown and its delay is known.
    template <typename OnFrame>
    void play(const Tables& tables, std::optional<std::uint16_t> key_at, OnFrame on_frame) {
        Demo& demo = *demo_;
        setup_demo_scene(demo);
        for (;;) {
            const std::uint16_t counter = demo.driver.FrameCounter;
            const Picture& picture = draw_frame(demo, tables, key_at && counter >= *key_at);
            const CameraState camera = current_view(demo.camera);
            const FrameEnd end = end_frame(demo, host_.timer_ticks());
            on_frame(capture::RecordedFrame{counter, end.delay_ms, picture.data(),
                                            &demo.video.palette, &camera});
            host_.wait_ms(end.delay_ms);
            if (end.over) break;
        }
        finish_demo(demo);
        host_.leave_graphics_mode();
    }

private:
    platform::HeadlessHost host_;
    std::unique_ptr<Demo> demo_ = std::make_unique<Demo>();
};

// The first run of a recording: the delays of the frames it records, and
// the seed, so that the second run is the same.
capture::RecordingPlan plan_recording(const Tables& tables, const capture::Options& options,
                                      std::optional<std::uint64_t>& seed) {
    capture::RecordingPlan plan;
    std::uint16_t last = 0;
    Run run(options, seed);
    run.play(tables, options.key_at, [&](const capture::RecordedFrame& frame) {
        if (options.frames.contains(frame.counter)) plan.delays_ms.push_back(frame.delay_ms);
        last = frame.counter;
    });
    if (plan.delays_ms.empty())
        throw Failure{"none of the frames of --frames is in this run, which has frames 0 to " +
                      std::to_string(last)};
    seed = run.seed();
    return plan;
}

void dump_assets(const Tables& tables, const capture::Options& options) {
    bool made = false;
    std::string error;
    if (!capture::make_folder(options.dump_assets_dir, made, error)) throw Failure{error};
    Run run(options, options.seed);
    if (!capture::dump_assets(run.demo(), tables, options.dump_assets_dir, error)) throw Failure{error};
}

// Checks what cannot be seen from the options one by one.
void check_outputs(const capture::Options& options) {
    if (options.y4m == "-" && (options.crc || options.trace == "-"))
        throw Failure{"--y4m - and " + std::string(options.crc ? "--crc" : "--trace -") +
                      " would both write to standard output; send one of them to a file (see --help)"};
    if (options.y4m == "-" && ::isatty(STDOUT_FILENO))
        throw Failure{"--y4m - writes video to standard output, which is a terminal here; send it to a "
                      "file or a program (see --help)"};
}

void capture_run(const capture::Options& options, capture::Outputs& outputs) {
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    if (!options.dump_assets_dir.empty()) {
        dump_assets(*tables, options);
        return;
    }
    std::optional<std::uint64_t> seed = options.seed;
    capture::RecordingPlan plan;
    if (capture::records_frames(options)) plan = plan_recording(*tables, options, seed);

    Run run(options, seed);
    outputs = capture::make_outputs(options, plan);
    bool writing_files = false;
    std::string error;
    for (const auto& output : outputs) {
        writing_files = writing_files || output->writes_file();
        if (!output->start(error)) throw Failure{error};
    }
    std::optional<capture::ProgressBar> progress;
    if (!plan.delays_ms.empty()) progress.emplace(plan.delays_ms.size());

    std::size_t recorded = 0;
    run.play(*tables, options.key_at, [&](const capture::RecordedFrame& frame) {
        const bool chosen = options.frames.contains(frame.counter);
        if (chosen && !plan.delays_ms.empty()) {
            // Under virtual time the second run repeats the first exactly.
            if (recorded >= plan.delays_ms.size() || plan.delays_ms[recorded] != frame.delay_ms)
                throw Failure{"the recording's second run differed from its first at frame " +
                              std::to_string(frame.counter)};
            ++recorded;
        }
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
        if (!parsed) throw Failure{error + " (see --help)"};
        const capture::Options& options = *parsed;
        if (options.help) {
            std::fputs(capture::usage_text().c_str(), stdout);
            return 0;
        }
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

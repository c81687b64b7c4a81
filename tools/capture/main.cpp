// vornikalo-capture: the whole demo under virtual time with no window, its
// frames recorded as checksums, a camera trace, pictures, an animated GIF or
// a video.
//
// A recording (--png, --gif, --video, --y4m) runs the demo twice: the first
// run lists the recorded frames and their delays, which fix a video's frame
// rate and the progress bar's length; the second, identical under virtual
// time, hands every recorded frame to each recording (a FrameSink).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "camera/camera.h"
#include "capture/dump_assets.h"
#include "capture/gif_writer.h"
#include "capture/options.h"
#include "capture/output_file.h"
#include "capture/png_writer.h"
#include "capture/progress.h"
#include "capture/video_pipe.h"
#include "capture/y4m_writer.h"
#include "driver/demo.h"
#include "platform/headless.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace {

using namespace vornikalo;

constexpr int EXIT_USAGE = 2;

// Kept for the whole program: when it stops early (std::exit) they are
// destroyed, and an unfinished recording removes its partial file.
std::vector<std::unique_ptr<capture::FrameSink>> recordings;
bool recording_to_files = false;  // a closed standard output must not end these quietly

// A run that stops midway first returns to text mode, which ends the
// notice line, so that the message stands on a line of its own.
void leave_graphics_mode() {
    if (platform::headless::video_mode() == platform::VIDEO_MODE_GRAPHICS)
        platform::set_video_mode(platform::VIDEO_MODE_TEXT);
}

[[noreturn]] void fail(const std::string& message) {
    leave_graphics_mode();
    std::fprintf(stderr, "vornikalo-capture: %s\n", message.c_str());
    std::exit(EXIT_USAGE);
}

// A reader that stops early (vornikalo-capture --crc | head -1) ends the run
// quietly; any other failed write to standard output is an error.
void check_standard_output() {
    if (!std::ferror(stdout)) return;
    const int why = errno;
    if (why == EPIPE && !recording_to_files) {
        leave_graphics_mode();
        std::exit(0);
    }
    fail(std::string("cannot write to standard output: ") + std::strerror(why));
}

std::uint32_t picture_crc(const std::uint8_t* picture) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), picture, static_cast<uInt>(platform::PICTURE_BYTES)));
}

void make_directory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0777) == 0) return;
    struct stat info {};
    if (errno == EEXIST && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    fail("cannot make the folder " + dir + ": " +
         (errno == EEXIST ? std::string("a file of that name is in the way") : std::strerror(errno)));
}

// A trace file appears under its name only when the run is complete, so that
// a failed run leaves none.
std::unique_ptr<capture::PartialFile> trace_file;

std::FILE* open_trace(const std::string& path) {
    if (path.empty()) return nullptr;
    if (path == "-") return stdout;
    trace_file = std::make_unique<capture::PartialFile>(path);
    std::FILE* file = std::fopen(trace_file->partial_path().c_str(), "w");
    if (file == nullptr) fail("cannot write " + path + ": " + std::strerror(errno));
    return file;
}

void close_trace(std::FILE* trace, const std::string& path) {
    if (trace == nullptr || trace == stdout) return;
    if (std::fclose(trace) != 0) fail("cannot write " + path + ": " + std::strerror(errno));
    std::string error;
    if (!trace_file->commit(error)) fail(error);
}

void write_trace_line(std::FILE* trace) {
    const CameraState& c = CameraTable[current_camera];
    std::fprintf(trace, "camera %u %d %d %d %d %d %d\n", static_cast<unsigned>(FrameCounter),
                 c.position_x, c.position_y, c.position_z, c.angle_x, c.angle_y, c.angle_z);
}

// Initialises the demo with the seed (the wall clock without one).
void start_demo(std::optional<std::uint64_t> seed) {
    platform::headless::set_seed(seed);
    initialise_demo();
    if (!seed)
        std::fprintf(stderr, "vornikalo-capture: seed %llu\n",
                     static_cast<unsigned long long>(platform::headless::seed_used()));
}

// Runs the started demo to its end, calling on_frame(counter, delay) after
// every frame has been shown.
template <typename OnFrame>
void run_demo_frames(const capture::Options& options, OnFrame on_frame) {
    setup_demo_scene();
    bool more = true;
    while (more) {
        platform::headless::set_key_waiting(options.key_at && FrameCounter >= *options.key_at);
        const std::uint16_t frame = FrameCounter;
        const std::uint16_t delay = run_frame();
        on_frame(frame, delay);
        platform::delay_ms(delay);
        more = end_frame();
    }
    release_demo();
    platform::set_video_mode(platform::VIDEO_MODE_TEXT);
}

bool records_frames(const capture::Options& options) {
    return !options.png_dir.empty() || !options.gif.empty() || !options.video.empty() ||
           !options.y4m.empty();
}

struct PlannedFrame {
    std::uint16_t counter;
    std::uint16_t delay_ms;
    bool operator==(const PlannedFrame&) const = default;
};

struct RecordingPlan {
    std::vector<PlannedFrame> frames;  // those --frames chooses, in order
    std::uint64_t seed = 0;            // the seed the run had
};

// The first run of a recording; afterwards the demo is as at program start.
RecordingPlan plan_recording(const capture::Options& options) {
    RecordingPlan plan;
    std::uint16_t last = 0;
    start_demo(options.seed);
    run_demo_frames(options, [&](std::uint16_t frame, std::uint16_t delay) {
        if (options.frames.contains(frame)) plan.frames.push_back({frame, delay});
        last = frame;
    });
    if (plan.frames.empty())
        fail("none of the frames of --frames is in this run, which has frames 0 to " + std::to_string(last));
    plan.seed = platform::headless::seed_used();
    reset_demo_state();
    platform::headless::reset();
    return plan;
}

// Opens every recording the options ask for, before the frames come.
void start_recordings(const capture::Options& options, const RecordingPlan& plan) {
    std::string error;
    // Pictures and GIFs keep the pixels by default; a video doubles them, so
    // that its 4:2:0 colour (one sample per 2 x 2 block) stays sharp.
    const capture::PixelScale picture_scale = capture::pixel_scale(options.scale, options.aspect, 1);
    const capture::PixelScale video_scale = capture::pixel_scale(options.scale, options.aspect, 2);
    std::vector<std::uint16_t> delays;
    for (const PlannedFrame& f : plan.frames) delays.push_back(f.delay_ms);
    const std::uint32_t period_ms = capture::frame_period_ms(delays);

    if (!options.png_dir.empty())
        recordings.push_back(std::make_unique<capture::PngSequence>(options.png_dir, picture_scale));
    // Each is listed before it is checked, so that a failure cleans it up too.
    if (!options.gif.empty()) {
        auto gif = std::make_unique<capture::GifRecording>(options.gif, picture_scale);
        const capture::GifRecording& opened = *gif;
        recordings.push_back(std::move(gif));
        if (!opened.is_open(error)) fail(error);
    }
    if (!options.y4m.empty()) {
        auto y4m = std::make_unique<capture::Y4mRecording>(options.y4m, video_scale, period_ms);
        capture::Y4mRecording& opened = *y4m;
        recordings.push_back(std::move(y4m));
        if (!opened.is_open(error)) fail(error);
    }
    if (!options.video.empty()) {
        auto video = std::make_unique<capture::VideoRecording>(options.video, video_scale, period_ms);
        capture::VideoRecording& started = *video;
        recordings.push_back(std::move(video));
        if (!started.start(error)) fail(error);
    }
    recording_to_files = !options.png_dir.empty() || !options.gif.empty() || !options.video.empty() ||
                         (!options.y4m.empty() && options.y4m != "-");
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed standard output shows as EPIPE instead
    std::string error;
    const auto parsed = capture::parse_options(argc, argv, error);
    if (!parsed) fail(error + " (see --help)");
    const capture::Options& options = *parsed;
    if (options.help) {
        std::fputs(capture::usage_text().c_str(), stdout);
        return 0;
    }
    if (options.y4m == "-" && (options.crc || options.trace == "-"))
        fail("--y4m - and " + std::string(options.crc ? "--crc" : "--trace -") +
             " would both write to standard output; send one of them to a file (see --help)");
    if (options.y4m == "-" && ::isatty(STDOUT_FILENO))
        fail("--y4m - writes video to standard output, which is a terminal here; send it to a "
             "file or a program (see --help)");
    if (!options.assets.empty()) platform::set_data_file_path(options.assets);
    if (!options.dump_assets_dir.empty()) {
        make_directory(options.dump_assets_dir);
        initialise_demo();
        if (!capture::dump_assets(options.dump_assets_dir, error)) fail(error);
        release_demo();
        platform::set_video_mode(platform::VIDEO_MODE_TEXT);
        return 0;
    }
    if (!options.png_dir.empty()) make_directory(options.png_dir);
    std::FILE* trace = open_trace(options.trace);

    capture::remove_partial_files_on_interrupt();
    std::optional<std::uint64_t> seed = options.seed;
    RecordingPlan plan;
    if (records_frames(options)) {
        plan = plan_recording(options);
        seed = plan.seed;
        start_recordings(options, plan);
    }
    std::optional<capture::ProgressBar> progress;
    if (!recordings.empty()) progress.emplace(plan.frames.size());
    std::size_t recorded = 0;

    start_demo(seed);
    run_demo_frames(options, [&](std::uint16_t frame, std::uint16_t delay) {
        const std::uint8_t* picture = platform::headless::shown_picture();
        if (options.crc) {
            std::printf("frame %u %08x %u\n", static_cast<unsigned>(frame), picture_crc(picture),
                        static_cast<unsigned>(delay));
            check_standard_output();
        }
        if (trace != nullptr) {
            write_trace_line(trace);
            if (trace == stdout) check_standard_output();
        }
        if (recordings.empty() || !options.frames.contains(frame)) return;
        // Under virtual time the second run repeats the first exactly.
        if (recorded >= plan.frames.size() || !(plan.frames[recorded] == PlannedFrame{frame, delay}))
            fail("the recording's second run differed from its first at frame " + std::to_string(frame));
        ++recorded;
        const capture::RecordedFrame shown{frame, delay, picture, &platform::headless::palette()};
        for (const auto& recording : recordings) {
            if (!recording->add(shown, error)) {
                check_standard_output();
                fail(error);
            }
        }
        progress->advance();
    });
    progress.reset();
    for (const auto& recording : recordings)
        if (!recording->finish(error)) fail(error);
    close_trace(trace, options.trace);
    std::fflush(stdout);
    check_standard_output();
    return 0;
}

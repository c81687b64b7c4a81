// vornikalo-capture: the whole demo under virtual time with no window, its
// frames recorded as checksums, a camera trace or pictures.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

#include "camera/camera.h"
#include "capture/options.h"
#include "capture/png_writer.h"
#include "driver/demo.h"
#include "platform/headless.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace {

using namespace vornikalo;

constexpr int EXIT_USAGE = 2;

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
    if (why == EPIPE) {
        leave_graphics_mode();
        std::exit(0);
    }
    fail(std::string("cannot write to standard output: ") + std::strerror(why));
}

std::uint32_t picture_crc(const std::uint8_t* picture) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), picture, static_cast<uInt>(platform::PICTURE_BYTES)));
}

std::string frame_file(const std::string& dir, std::uint16_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%03u.png", static_cast<unsigned>(frame));
    return dir + name;
}

void make_directory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0777) == 0) return;
    struct stat info {};
    if (errno == EEXIST && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    fail("cannot make the folder " + dir + ": " +
         (errno == EEXIST ? std::string("a file of that name is in the way") : std::strerror(errno)));
}

// A trace file is written under a temporary name and renamed when the run is
// complete, so that a failed run leaves none; a device or a pipe is written
// directly.
std::string partial_trace;

void remove_partial_trace() {
    if (!partial_trace.empty()) std::remove(partial_trace.c_str());
}

std::FILE* open_trace(const std::string& path) {
    if (path.empty()) return nullptr;
    if (path == "-") return stdout;
    struct stat info {};
    const bool regular = ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
    const std::string target = regular ? path + ".partial" : path;
    std::FILE* file = std::fopen(target.c_str(), "w");
    if (file == nullptr) fail("cannot write " + path + ": " + std::strerror(errno));
    if (regular) {
        partial_trace = target;
        std::atexit(remove_partial_trace);
    }
    return file;
}

void close_trace(std::FILE* trace, const std::string& path) {
    if (trace == nullptr || trace == stdout) return;
    if (std::fclose(trace) != 0) fail("cannot write " + path + ": " + std::strerror(errno));
    if (partial_trace.empty()) return;
    if (std::rename(partial_trace.c_str(), path.c_str()) != 0)
        fail("cannot write " + path + ": " + std::strerror(errno));
    partial_trace.clear();
}

void write_trace_line(std::FILE* trace) {
    const CameraState& c = CameraTable[current_camera];
    std::fprintf(trace, "camera %u %d %d %d %d %d %d\n", static_cast<unsigned>(FrameCounter),
                 c.position_x, c.position_y, c.position_z, c.angle_x, c.angle_y, c.angle_z);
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
    if (!options.assets.empty()) platform::set_data_file_path(options.assets);
    if (!options.png_dir.empty()) make_directory(options.png_dir);
    std::FILE* trace = open_trace(options.trace);

    platform::headless::set_seed(options.seed);
    initialise_demo();
    if (!options.seed)
        std::fprintf(stderr, "vornikalo-capture: seed %llu\n",
                     static_cast<unsigned long long>(platform::headless::seed_used()));
    setup_demo_scene();
    bool more = true;
    while (more) {
        platform::headless::set_key_waiting(options.key_at && FrameCounter >= *options.key_at);
        const std::uint16_t frame = FrameCounter;
        const std::uint16_t delay = run_frame();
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
        if (!options.png_dir.empty() && options.frames.contains(frame) &&
            !capture::write_palette_png(frame_file(options.png_dir, frame), picture,
                                        platform::PICTURE_WIDTH, platform::PICTURE_HEIGHT,
                                        platform::headless::palette(), error))
            fail(error);
        platform::delay_ms(delay);
        more = end_frame();
    }
    release_demo();
    platform::set_video_mode(platform::VIDEO_MODE_TEXT);
    close_trace(trace, options.trace);
    std::fflush(stdout);
    check_standard_output();
    return 0;
}

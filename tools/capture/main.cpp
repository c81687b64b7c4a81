// vornikalo-capture: the whole demo under virtual time with no window, its
// frames recorded as checksums, a camera trace or pictures.
#include <cstdio>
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

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "vornikalo-capture: %s\n", message.c_str());
    std::exit(EXIT_USAGE);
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

std::FILE* open_trace(const std::string& path) {
    if (path.empty()) return nullptr;
    if (path == "-") return stdout;
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) fail("cannot write " + path + ": " + std::strerror(errno));
    return file;
}

void write_trace_line(std::FILE* trace) {
    const CameraState& c = CameraTable[current_camera];
    std::fprintf(trace, "camera %u %d %d %d %d %d %d\n", static_cast<unsigned>(FrameCounter),
                 c.position_x, c.position_y, c.position_z, c.angle_x, c.angle_y, c.angle_z);
}

}  // namespace

int main(int argc, char** argv) {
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
        if (options.crc)
            std::printf("frame %u %08x %u\n", static_cast<unsigned>(frame), picture_crc(picture),
                        static_cast<unsigned>(delay));
        if (trace != nullptr) write_trace_line(trace);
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
    if (trace != nullptr && trace != stdout && std::fclose(trace) != 0)
        fail("cannot write " + options.trace + ": " + std::strerror(errno));
    if (std::fflush(stdout) != 0) return EXIT_USAGE;
    return 0;
}

// vornikalo: the demo in a window, or in the terminal where no display can
// be shown or --terminal asks for it, once or again and again (--loop), or
// as an XScreenSaver hack in the screensaver's window. The command line is
// read before anything is shown; a bad one stops with one line and exit
// code 2.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "desktop/desktop.h"
#include "desktop/desktop_options.h"
#include "desktop/system_console.h"
#include "desktop/windows_screensaver.h"
#include "host/frame_step.h"
#include "host/host_files.h"
#include "host/picture_crc.h"

namespace {

using namespace vornikalo;

// For the tests: with VORNIKALO_FRAME_LOG set to a file name, a line
// 'frame <counter> <crc32>' for every picture shown, as vornikalo-capture
// --crc writes them without the delay, so a run can be compared with the
// capture tool's frames.
class FrameLog {
public:
    FrameLog() {
        const char* path = std::getenv("VORNIKALO_FRAME_LOG");
        if (path != nullptr && path[0] != '\0') file_ = std::fopen(path, "wb");
    }
    ~FrameLog() {
        if (file_ != nullptr) std::fclose(file_);
    }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    void frame(std::uint16_t counter, const Picture& picture) {
        if (file_ == nullptr) return;
        std::fprintf(file_, "frame %u %08x\n", static_cast<unsigned>(counter),
                     static_cast<unsigned>(platform::picture_crc(picture)));
    }

private:
    std::FILE* file_ = nullptr;
};

// How a run of the demo ended.
enum class RunEnd { over, key, closed };

// One run, from its set-up to its last frame. A key plays the demo's own
// end sequence; a closed window ends it at once, before another frame, as
// no one is left to see it.
RunEnd play_run(Demo& demo, const Tables& tables, platform::DesktopHost& host, FrameLog& log) {
    setup_demo_scene(demo);
    for (;;) {
        if (host.closed()) return RunEnd::closed;
        const platform::PlayedFrame frame = platform::play_frame(demo, tables, host);
        log.frame(frame.counter, *frame.picture);
        host.wait_ms(frame.end.delay_ms);
        if (host.closed()) return RunEnd::closed;
        if (frame.end.over) return host.key_seen() ? RunEnd::key : RunEnd::over;
    }
}

// The demo, and with --loop or as a screensaver the demo again, each run a
// fresh Demo on the screen the first one opened.
// VORNIKALO_CLOCK_RATE=N (1 to 100) runs the demo's clock N times as fast,
// so that a test sees a whole run, or two, in a few seconds.
int clock_rate_for_tests() {
    const char* text = std::getenv("VORNIKALO_CLOCK_RATE");
    if (text == nullptr) return 1;
    char* end = nullptr;
    const long rate = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && rate >= 1 && rate <= 100 ? static_cast<int>(rate) : 1;
}

int play(const platform::DesktopSettings& settings) {
    platform::DesktopHost host(settings);
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    FrameLog log;
    const bool again_and_again = settings.loop || settings.screensaver();
    for (;;) {
        const auto demo = std::make_unique<Demo>();
        demo->raster.span_path = fastest_span_path();  // the same frames on every path
        if (const auto stop = start_demo(*demo, host)) platform::stop_program(*stop);
        const RunEnd end = play_run(*demo, *tables, host, log);
        finish_demo(*demo);
        if (end != RunEnd::over || !again_and_again) break;
        host.play_again();
    }
    host.leave_graphics_mode();
    if (const auto seed = host.clock_seed(); seed && !settings.screensaver())
        std::fprintf(stderr, "vornikalo: this run's seed was %llu (vornikalo --seed %llu replays it)\n",
                     static_cast<unsigned long long>(*seed), static_cast<unsigned long long>(*seed));
    return 0;
}

// As vornikalo.scr, Windows' screensaver: its switches instead of the
// program's options.
int play_screensaver(int argc, char** argv) {
    std::string error;
    const auto request = platform::parse_screensaver_arguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!request) return platform::report_bad_command_line(platform::desktop_program_text(), error);
    if (request->mode == platform::ScreensaverRequest::Mode::settings)
        return platform::tell_nothing_to_set(request->window);
    platform::DesktopSettings settings = platform::screensaver_settings(*request);
    settings.clock_rate = clock_rate_for_tests();
    return play(settings);
}

}  // namespace

int main(int argc, char** argv) {
    platform::attach_parent_console();
    if (platform::started_as_screensaver()) return play_screensaver(argc, argv);
    std::string error;
    const auto line = platform::parse_desktop_command_line(argc, argv, error);
    if (!line) return platform::report_bad_command_line(platform::desktop_program_text(), error);
    if (line->request != platform::Request::run)
        return platform::answer_request(line->request, platform::desktop_program_text(),
                                        platform::desktop_option_texts());
    platform::DesktopSettings settings = line->settings;
    settings.clock_rate = clock_rate_for_tests();
    return play(settings);
}

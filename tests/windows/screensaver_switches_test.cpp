// vornikalo.scr's switches as Windows passes them.
#include <gtest/gtest.h>

#include "desktop/windows_screensaver.h"

namespace vornikalo::platform {
namespace {

using Mode = ScreensaverRequest::Mode;

// Each row pairs an argument list with the mode and window it must give. Together they ask that a
// letter works in either case, that '-' serves as well as '/', and that the window may be its own
// argument or follow a colon. Where no window is passed, 0 is expected.
TEST(ScreensaverSwitches, ReadAsWindowsPassesThem) {
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
        std::uint64_t window;
    };
    const Case cases[] = {
        {{}, Mode::settings, 0},
        {{"/s"}, Mode::show, 0},
        {{"/S"}, Mode::show, 0},
        {{"-s"}, Mode::show, 0},
        {{"/p", "1234"}, Mode::preview, 1234},
        {{"/P:1234"}, Mode::preview, 1234},
        {{"/p", "0x1f"}, Mode::preview, 0x1f},
        {{"/c"}, Mode::settings, 0},
        {{"/C:4321"}, Mode::settings, 4321},
        {{"/c", "99"}, Mode::settings, 99},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto request = parse_screensaver_arguments(c.arguments, error);
        // A refusal has to end the test here, because the checks below dereference request.
        ASSERT_TRUE(request) << (c.arguments.empty() ? "(none)" : c.arguments[0]) << ": " << error;
        EXPECT_EQ(request->mode, c.mode) << c.arguments[0];
        EXPECT_EQ(request->window, c.window) << c.arguments[0];
    }
}

// A preview needs a window number other than 0, show accepts none, and each refusal must also fill
// in error.
TEST(ScreensaverSwitches, RefusesOthers) {
    const std::vector<std::string> bad[] = {
        {"/x"}, {"s"}, {"/p"}, {"/p", "window"}, {"/p:"}, {"/p:0"}, {"/s", "1"}, {"/s:1"}, {"/sx"}, {"/p", "1", "2"},
        {"--loop"},
    };
    for (const auto& arguments : bad) {
        std::string error;
        EXPECT_FALSE(parse_screensaver_arguments(arguments, error)) << arguments[0];
        EXPECT_FALSE(error.empty()) << arguments[0];
    }
}

// Case is ignored, only the last extension counts, and a bare ".scr" is refused.
TEST(ScreensaverSwitches, FileNameEndsInScr) {
    EXPECT_TRUE(is_screensaver_file_name("C:\\Program Files\\Vornikalo\\vornikalo.scr"));
    EXPECT_TRUE(is_screensaver_file_name("VORNIKALO.SCR"));
    EXPECT_FALSE(is_screensaver_file_name("vornikalo.exe"));
    EXPECT_FALSE(is_screensaver_file_name(".scr"));
    EXPECT_FALSE(is_screensaver_file_name("vornikalo.scr.exe"));
}

}  // namespace
}  // namespace vornikalo::platform

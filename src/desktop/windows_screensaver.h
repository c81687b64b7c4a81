// The program as Windows' screensaver (vornikalo.scr): Windows starts it
// with /s (show it full screen), /p HWND or /p:HWND (draw it into the
// preview window HWND), /c or /c:HWND (its settings) or nothing (the same),
// the letters in either case. The reading is plain text handling, the same
// on every system; only Windows starts a program by that name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop.h"

namespace vornikalo::platform {

// Whether the program's file name ends in .scr, in any case.
bool is_screensaver_file_name(std::string_view path);

struct ScreensaverRequest {
    enum class Mode { show, preview, settings };
    Mode mode = Mode::settings;
    std::uint64_t window = 0;  // the preview window's handle (preview)
};

// Reads the arguments after the program's name; on a bad line returns
// nullopt with the message in error.
std::optional<ScreensaverRequest> parse_screensaver_arguments(const std::vector<std::string>& arguments,
                                                             std::string& error);

// What the demo plays with for show and preview: endlessly, full screen
// ending on a key, a click or a move of the pointer, or in the preview
// window until it goes.
DesktopSettings screensaver_settings(const ScreensaverRequest& request);

}  // namespace vornikalo::platform

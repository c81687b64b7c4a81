/*
 * Turns a screensaver command line into the settings the demo plays with. The parser reduces the
 * arguments to a mode and a window handle, which screensaver_settings() then maps to
 * DesktopSettings. The caller has to deal with settings mode before that mapping, which would
 * treat it like show.
 */
#include "desktop/windows_screensaver.h"

#include <cctype>

#include "desktop/desktop_options.h"

namespace vornikalo::platform {

namespace {

std::string lower_case(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

bool is_screensaver_file_name(std::string_view path) {
    constexpr std::string_view SUFFIX = ".scr";
    // The length test comes first, as the subtraction would wrap on a shorter path; a bare ".scr"
    // does not count.
    return path.size() > SUFFIX.size() && lower_case(path.substr(path.size() - SUFFIX.size())) == SUFFIX;
}

std::optional<ScreensaverRequest> parse_screensaver_arguments(const std::vector<std::string>& arguments,
                                                             std::string& error) {
    ScreensaverRequest request;
    if (arguments.empty()) return request;
    const std::string first = lower_case(arguments[0]);
    // "/x" or "-x", with ":VALUE" or the value as the next argument.
    const bool switch_like = first.size() >= 2 && (first[0] == '/' || first[0] == '-');
    // "/p" and "/p:123" both give 'p'; "/preview" gives '\0' and is refused below.
    const char letter = switch_like && (first.size() == 2 || first[2] == ':') ? first[1] : '\0';
    std::optional<std::string> value;
    std::size_t used = 1;
    if (first.size() > 2) {
        // With "/p:123" this is "123" and used stays 1, so a further argument is refused. "/s:"
        // gives an empty value, which still counts as one.
        value = arguments[0].substr(3);
    } else if (arguments.size() > 1) {
        value = arguments[1];
        used = 2;
    }
    if ((letter != 's' && letter != 'p' && letter != 'c') || arguments.size() > used) {
        error = "as a screensaver, the program takes /s, /p HWND or /c, not '" + arguments[0] + "'";
        return std::nullopt;
    }
    if (letter == 's') {
        request.mode = ScreensaverRequest::Mode::show;
        if (value) {
            error = "/s takes nothing after it";
            return std::nullopt;
        }
        return request;
    }
    std::optional<std::uint64_t> window;
    if (value) window = parse_window_id(*value);
    if (letter == 'p') {
        if (!window) {
            error = "/p takes the preview window's handle, not '" + value.value_or("") + "'";
            return std::nullopt;
        }
        request.mode = ScreensaverRequest::Mode::preview;
        request.window = *window;
        return request;
    }
    // The settings' owner window, if any, matters only to the message box.
    if (window) request.window = *window;
    // The mode is still the default, settings; an unreadable handle after /c is ignored and leaves
    // window 0.
    return request;
}

DesktopSettings screensaver_settings(const ScreensaverRequest& request) {
    DesktopSettings settings;
    settings.loop = true;
    if (request.mode == ScreensaverRequest::Mode::preview) {
        settings.window_id = request.window;
    } else {
        settings.fullscreen = true;
        settings.end_on_pointer = true;
    }
    return settings;
}

}  // namespace vornikalo::platform

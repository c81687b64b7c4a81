// Where vornikalo shows the picture once graphics mode starts, behind one
// small interface: the SDL window or the terminal. The host asks it only
// for what a frame needs; whichever screen it is closes with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "host/pixels.h"
#include "terminal/terminal_screen.h"
#include "window/sdl_window.h"

namespace vornikalo::platform {

class Screen {
public:
    virtual ~Screen() = default;  // gives the screen back

    // Any key waiting (a closed window counts as one).
    virtual bool key_waiting() = 0;
    // The window was closed: nothing more can be seen.
    virtual bool closed() const = 0;
    virtual void show(const std::uint8_t* picture, const PixelPalette& palette) = 0;
    // Sleeps until the deadline, the screen's events handled meanwhile.
    virtual void wait_until(std::chrono::steady_clock::time_point deadline) = 0;
};

// The window; nullptr, with the reason in why, where no display can be shown.
std::unique_ptr<Screen> open_window_screen(const sdl_window::Settings& settings, std::string& why);

// The terminal on standard output; nullptr where it cannot draw the picture,
// and with the reason in refused where it cannot show what settings ask for.
std::unique_ptr<Screen> open_terminal_screen(const terminal_screen::Settings& settings, std::string& refused);

}  // namespace vornikalo::platform

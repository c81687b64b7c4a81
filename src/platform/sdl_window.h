// The picture in an SDL2 window, at 4:3, with fullscreen on Alt+Enter or F11.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vornikalo::platform::sdl_window {

// How the window starts: fullscreen or not, and its size in whole multiples
// of 320 x 240 (0: 960 x 720, or 4:3 within nine tenths of a smaller display).
struct WindowStart {
    bool fullscreen = false;
    int scale = 0;
};

// Opens the window. Returns false, with the reason in why, when no display
// can be shown; stops the program (exit code 1) when there is a display but
// the window or its renderer cannot be made.
bool open(const WindowStart& start, std::string& why);

void close();

// Shows a 320 x 200 picture of palette indices.
void show(const std::uint8_t* picture, const PixelPalette& palette);

// Handles the window's waiting events; true once any key other than the
// window's own has been pressed or the window has been closed.
bool key_waiting();

// Sleeps until the deadline, handling the window's events meanwhile.
void wait_until(std::chrono::steady_clock::time_point deadline);

}  // namespace vornikalo::platform::sdl_window

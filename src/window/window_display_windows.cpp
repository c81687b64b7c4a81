// Windows: SDL's window there has no connection to a display server that
// could be lost, and no X11 window to watch or draw into
// (window_display.cpp is the X11 and Wayland side).
#include "window/window_display.h"

#include <SDL.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vornikalo::platform::window_display {

void let_gone_windows_pass() {}

void watch_window(SDL_Window*) {}

void watch_window(unsigned long) {}

bool window_gone() { return false; }

bool is_window_destroyed(const SDL_Event&) { return false; }

bool follow_foreign_window(SDL_Window*) { return false; }

std::optional<unsigned long> root_window() { return std::nullopt; }

bool window_exists(unsigned long window) {
    return IsWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window))) != 0;
}

void watch_connection(SDL_Window*) {}

bool connection_lost(SDL_Window*) { return false; }

void end_program() {
    std::fflush(stdout);
    std::fputs("vornikalo: lost the display\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace vornikalo::platform::window_display

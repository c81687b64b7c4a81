// Windows: SDL's window there has no connection to a display server that
// could be lost (window_display.cpp is the X11 and Wayland side). A foreign
// window is a screensaver's preview window, another program's: it is
// covered by a child window of ours, which SDL draws into, and looked at
// for being gone (its child goes with it) as no message says so.
#include "window/window_display.h"

#include <SDL.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vornikalo::platform::window_display {

void let_gone_windows_pass() {}

namespace {

// The foreign window watched, while there is one.
HWND watched_window = nullptr;

HWND as_handle(unsigned long window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }

}  // namespace

void watch_window(SDL_Window*) {}

void watch_window(unsigned long window) { watched_window = as_handle(window); }

bool window_gone() { return watched_window != nullptr && IsWindow(watched_window) == 0; }

unsigned long window_to_draw_into(unsigned long window) {
    const HWND parent = as_handle(window);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    constexpr const wchar_t* CLASS_NAME = L"VornikaloPreview";
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = instance;
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = CLASS_NAME;
    RegisterClassW(&window_class);  // fails harmlessly when it is already there
    RECT area{};
    if (GetClientRect(parent, &area) == 0) return 0;
    const HWND child = CreateWindowExW(0, CLASS_NAME, L"Vornikalo", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0,
                                       area.right - area.left, area.bottom - area.top, parent, nullptr, instance,
                                       nullptr);
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(child));
}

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

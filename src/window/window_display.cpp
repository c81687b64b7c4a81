#include "window/window_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace vornikalo::platform::window_display {

namespace {

// Where the display was, for the message; kept before the connection breaks.
// At file scope, as the only reader is Xlib's handler of a broken connection,
// which Xlib calls with nothing of the program's.
std::string display_name;

bool window_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
}

// Xlib calls this from inside a request that found the connection gone; it
// must not return, and nothing that could talk to the display may run after
// it, so the program ends without exit handlers.
int on_broken_x11_connection(Display*) { end_program(); }

// Xlib's own handler of protocol errors ends the program. A request about a
// window that is already gone (a close racing the requests about it) is no
// reason to: those are let pass, every other error goes where it went.
// Xlib's handlers are the process's, so the one they replace is kept here.
XErrorHandler previous_error_handler = nullptr;

int on_x11_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

}  // namespace

void let_gone_windows_pass() {
    // Loaded here as SDL would load it; a machine without Xlib has no X11 to guard.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (xlib == nullptr) return;
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    auto* set_error_handler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
    if (set_error_handler != nullptr && previous_error_handler == nullptr)
        previous_error_handler = set_error_handler(on_x11_error);
}

void watch_connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!window_info(window, info)) return;
    if (info.subsystem == SDL_SYSWM_X11) {
        const char* name = std::getenv("DISPLAY");
        display_name = name != nullptr ? name : "";
        void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (xlib == nullptr) return;
        using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
        auto* set_handler = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"));
        if (set_handler != nullptr) set_handler(on_broken_x11_connection);
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        display_name = name != nullptr ? name : "wayland-0";
    }
}

bool connection_lost(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!window_info(window, info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    void* wayland = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (wayland == nullptr) return false;
    using GetError = int (*)(wl_display*);
    auto* get_error = reinterpret_cast<GetError>(dlsym(wayland, "wl_display_get_error"));
    return get_error != nullptr && get_error(info.info.wl.display) != 0;
}

void end_program() {
    std::fputs("\n", stdout);
    std::fflush(stdout);
    const std::string where = display_name.empty() ? "" : " " + display_name;
    std::fprintf(stderr, "vornikalo: lost the connection to the display%s\n", where.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace vornikalo::platform::window_display

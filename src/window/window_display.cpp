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

// The X11 window showing the picture, and whether an error said it is gone;
// at file scope for the same reason: Xlib's error handler reads and sets them.
Window watched_window = 0;
bool watched_window_gone = false;

bool window_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
}

// Xlib calls this from inside a request that found the connection gone; it
// must not return, and nothing that could talk to the display may run after
// it, so the program ends without exit handlers.
int on_broken_x11_connection(Display*) { end_program(); }

// Xlib's own handler of protocol errors ends the program. A request about a
// window that is already gone (a close racing the requests about it, the
// picture put into a window another program destroyed) is no reason to:
// those are let pass, every other error goes where it went.
// Xlib's handlers are the process's, so the one they replace is kept here.
XErrorHandler previous_error_handler = nullptr;

int on_x11_error(Display* display, XErrorEvent* error) {
    const bool about_watched = watched_window != 0 && error->resourceid == watched_window;
    if (error->error_code == BadWindow || (error->error_code == BadDrawable && about_watched)) {
        if (about_watched) watched_window_gone = true;
        return 0;
    }
    return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

// A function of the Xlib that SDL loaded.
template <typename Function>
Function* xlib_function(const char* name) {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return nullptr;
    auto* function = reinterpret_cast<Function*>(dlsym(xlib, name));
    dlclose(xlib);  // SDL's own reference keeps it loaded
    return function;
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

void watch_window(unsigned long window) {
    if (window == watched_window) return;
    watched_window = window;
    watched_window_gone = false;
}

void watch_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    watch_window(window_info(window, info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : 0);
}

bool window_gone() { return watched_window_gone; }

bool is_window_destroyed(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify && watched_window != 0 && x.xdestroywindow.window == watched_window;
}

bool follow_foreign_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!window_info(window, info) || info.subsystem != SDL_SYSWM_X11) return false;
    auto* select_input = xlib_function<int(Display*, Window, long)>("XSelectInput");
    if (select_input == nullptr) return false;
    select_input(info.info.x11.display, info.info.x11.window, StructureNotifyMask | ExposureMask);
    return true;
}

// An answer from a connection of its own, opened and closed here (SDL's is
// reached only through a window).
template <typename Answer, typename Ask>
std::optional<Answer> ask_display(const Ask& ask) {
    auto* open_display = xlib_function<Display*(const char*)>("XOpenDisplay");
    auto* close_display = xlib_function<int(Display*)>("XCloseDisplay");
    if (open_display == nullptr || close_display == nullptr) return std::nullopt;
    Display* display = open_display(nullptr);
    if (display == nullptr) return std::nullopt;
    const std::optional<Answer> answer = ask(display);
    close_display(display);
    return answer;
}

std::optional<unsigned long> root_window() {
    auto* default_root = xlib_function<Window(Display*)>("XDefaultRootWindow");
    if (default_root == nullptr) return std::nullopt;
    return ask_display<unsigned long>([&](Display* display) { return std::optional<unsigned long>(default_root(display)); });
}

bool window_exists(unsigned long window) {
    // A window that is not there gives BadWindow, which the handler lets pass.
    auto* get_attributes = xlib_function<int(Display*, Window, XWindowAttributes*)>("XGetWindowAttributes");
    if (get_attributes == nullptr) return false;
    const auto found = ask_display<bool>([&](Display* display) {
        XWindowAttributes attributes;
        return std::optional<bool>(get_attributes(display, window, &attributes) != 0);
    });
    return found.value_or(false);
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

unsigned long window_to_draw_into(unsigned long window) { return window; }

}  // namespace vornikalo::platform::window_display

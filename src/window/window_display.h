// A lost connection to the display ends the program at once: the notice line
// ended, one line on standard error, exit code 1. (There is no one left to
// show the last frames to, and SDL cannot carry on without it: Xlib would
// print its own lines and exit, and SDL's Wayland driver reports a quit.)
//
// A window destroyed by another program (a screensaver's window, or ours
// closed with xdotool) is noticed here too, from its DestroyNotify or from
// the errors of requests that still name it, so the window can end as a
// close does.
#pragma once

#include <optional>

struct SDL_Window;
union SDL_Event;

namespace vornikalo::platform::window_display {

// Before SDL's video starts: where Xlib is installed, a protocol error about
// a window already gone is let pass (BadWindow, and BadDrawable about the
// watched window: drawing into it). SDL keeps the handler it finds at its
// start and puts it back when its video ends, so it is set first.
void let_gone_windows_pass();

// The X11 window that shows the picture, whose errors and DestroyNotify
// mean it is gone; nothing on other drivers.
void watch_window(SDL_Window* window);
// The same by its id, before SDL has made a window of it.
void watch_window(unsigned long window);

// True once an error of a request about the watched window said it is gone.
bool window_gone();

// Whether the event (SDL_SYSWMEVENT, when SDL reports them) is the watched
// window's DestroyNotify.
bool is_window_destroyed(const SDL_Event& event);

// An X window that another program made, drawn into: SDL selects nothing
// there, so its size changes, exposures and destruction are asked for here
// (on SDL's own connection, so SDL's event loop gets them). False where the
// window is not an X11 one.
bool follow_foreign_window(SDL_Window* window);

// The screen's root window on the display SDL would open, or nullopt when
// Xlib cannot reach one.
std::optional<unsigned long> root_window();

// Whether the window exists on the display SDL would open (SDL takes any
// number as a foreign window's).
bool window_exists(unsigned long window);

// The window to hand to SDL for the foreign window: on X11 that window
// itself; on Windows a child window of ours covering it, so that its
// messages come to this program's thread (another program's window cannot
// be subclassed); 0 where none could be made.
unsigned long window_to_draw_into(unsigned long window);

// Takes over Xlib's handling of a broken connection, on the X11 driver. The
// libraries SDL loaded are looked up, not linked to.
void watch_connection(SDL_Window* window);

// Whether the display's connection is broken, on the Wayland driver (where
// SDL turns that into a quit event).
bool connection_lost(SDL_Window* window);

[[noreturn]] void end_program();

}  // namespace vornikalo::platform::window_display

// A lost connection to the display ends the program at once: the notice line
// ended, one line on standard error, exit code 1. (There is no one left to
// show the last frames to, and SDL cannot carry on without it: Xlib would
// print its own lines and exit, and SDL's Wayland driver reports a quit.)
#pragma once

struct SDL_Window;

namespace vornikalo::platform::window_display {

// Before SDL's video starts: where Xlib is installed, a protocol error about
// a window already gone is let pass. SDL keeps the handler it finds at its
// start and puts it back when its video ends, so it is set first.
void let_gone_windows_pass();

// Takes over Xlib's handling of a broken connection, on the X11 driver. The
// libraries SDL loaded are looked up, not linked to.
void watch_connection(SDL_Window* window);

// Whether the display's connection is broken, on the Wayland driver (where
// SDL turns that into a quit event).
bool connection_lost(SDL_Window* window);

[[noreturn]] void end_program();

}  // namespace vornikalo::platform::window_display

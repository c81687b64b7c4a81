// What the vornikalo program asks of the system's console or terminal:
// POSIX systems in system_console_posix.cpp, Windows in
// system_console_windows.cpp.
#pragma once

#include <cstdint>

namespace vornikalo::platform {

// Starts watching for the requests to stop that count as a key press:
// Ctrl+C, SIGTERM and a closed terminal (SIGHUP) on POSIX systems (a signal
// ignored from the start, as under nohup, stays ignored); Ctrl+C, Ctrl+Break
// and a closed console on Windows. A second Ctrl+C ends the program at once.
// With end_at_once (the screensaver, which has nothing to give back: the
// window is the other program's, nothing was written) the first one ends it
// at once, from the handler, as a wait for the next frame could not be cut
// short.
void watch_stop_requests(bool end_at_once);

// Whether one of those requests came.
bool stop_requested();

// Windows: the program is a GUI program, which has no console of its own;
// when started from one, its standard output and error that lead nowhere
// are joined to that console, so that --help and the messages are seen
// there. Standard streams sent to a file or a pipe stay as they are.
// Nothing to do on POSIX systems.
void attach_parent_console();

// Windows: whether this program's file is a screensaver's (its name ends
// in .scr), so that its command line is the screensaver's. Never on POSIX
// systems.
bool started_as_screensaver();

// Windows: the screensaver's settings, a message box saying there are none
// (owned by the window owner, where nonzero); returns the exit code.
int tell_nothing_to_set(std::uint64_t owner);

}  // namespace vornikalo::platform

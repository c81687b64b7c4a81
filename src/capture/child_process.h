// A program the tool starts (ffmpeg), given an argument list and never a
// shell: its standard input a pipe the tool writes, its standard output
// discarded (the tool's own may carry records), its standard error a file.
// POSIX systems: child_process_posix.cpp; Windows: child_process_windows.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace capture {

struct ChildProcess {
    pid_t pid = -1;
    std::intptr_t handle = 0;     // Windows: the process's handle
    std::FILE* input = nullptr;   // the child's standard input
};

// Starts arguments[0], looked up on PATH alone (on Windows, NAME.exe), with
// standard error going to messages. Returns 0, or an errno value: ENOENT
// when the program is not found.
int start_child(const std::vector<std::string>& arguments, std::FILE* messages, ChildProcess& child);

// Waits for the child to end: its exit code, or nullopt when it was killed
// or could not be waited for. The child is forgotten either way.
std::optional<int> wait_for_child(ChildProcess& child);

// Ends the child at once and waits for it; only calls a signal handler may
// make.
void kill_child(pid_t pid) noexcept;

// The command line that hands arguments to a Windows program as they are,
// by the rules its C runtime and CommandLineToArgvW read it with: an
// argument with a space, a tab or a quote in quotes, its quotes escaped
// with a backslash, and the backslashes before a quote (or before the
// closing quote) doubled.
std::string windows_command_line(const std::vector<std::string>& arguments);

}  // namespace capture

// The programs a video is made with (ffmpeg, mkvmerge, ffprobe), started
// with an argument list, never through a shell, and handed the files they
// work on as open descriptors, so that no name can be swapped under them.
// The POSIX calls are kept here, for a port to another system.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

namespace capture {

// Whether a program of that name is on PATH.
bool program_installed(const std::string& name);

// The name under which a helper opens files[index] of start_helper().
std::string helper_file_path(int index);

// What a helper is given: its standard input (-1: nothing), output and
// error (-1: /dev/null), and files it opens by helper_file_path().
struct HelperFiles {
    int input = -1;
    int output = -1;
    int messages = -1;
    std::vector<int> files;
};

// Starts arguments[0] from PATH; its pid, or -1 with spawn_error set (an
// errno value: ENOENT when it is not installed). The helper is watched: an
// interrupt of the tool stops it.
pid_t start_helper(const std::vector<std::string>& arguments, const HelperFiles& files, int& spawn_error);

// Waits for a helper started by start_helper; whether it exited with 0.
// exit_code: its exit code, or -1 when a signal ended it.
bool wait_for_helper(pid_t pid, int& exit_code);

// Stops a helper at once and waits for it.
void stop_helper(pid_t pid);

// Runs a helper to its end; whether it exited with 0 and wrote nothing on
// standard error. What it wrote there is added to messages.
bool run_helper(const std::vector<std::string>& arguments, HelperFiles files, std::string& messages,
                int& exit_code);

// A stream in memory-backed temporary storage for what a helper writes,
// read back whole by read_back().
std::FILE* make_message_file();
std::string read_back(std::FILE* file);

}  // namespace capture

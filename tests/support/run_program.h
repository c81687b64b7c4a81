// Runs a program as a child process from an argument list (no shell), with
// its standard output and error collected, for tests of whole runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace vornikalo::testing {

// The capture tool and the test data, for the tests that name them.
#ifdef VORNIKALO_CAPTURE
inline const std::string CAPTURE = VORNIKALO_CAPTURE;
#endif
#ifdef VORNIKALO_TEST_DATA
inline const std::string TEST_DATA = VORNIKALO_TEST_DATA;
inline const std::string TEST_ASSETS = TEST_DATA + "/test-zizido.1";
#endif

struct ProgramResult {
    int exit_code = -1;   // the exit code, or -1 when the child did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    bool timed_out = false;
    std::string out, err;
};

struct RunSettings {
    std::string working_directory;  // empty: the test's own
    // Standard output's reading end is closed once this many bytes have come,
    // as a reader such as head does when it has what it wants (0: at once).
    std::size_t close_output_after = std::string::npos;
    // Standard output goes to this file instead of being collected.
    std::string output_path;
    // Generous: only so that a hang fails instead of stalling the suite.
    std::chrono::seconds timeout{300};
};

inline ProgramResult run_program(const std::vector<std::string>& args, const RunSettings& settings = {}) {
    ProgramResult result;
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    if (settings.close_output_after == 0) {  // no reader from the start
        ::close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (settings.output_path.empty()) {
            ::dup2(out_pipe[1], STDOUT_FILENO);
        } else {
            const int fd = ::open(settings.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
        }
        ::dup2(err_pipe[1], STDERR_FILENO);
        if (!settings.working_directory.empty() && ::chdir(settings.working_directory.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
        if (out_pipe[0] >= 0) ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    char buffer[65536];
    while (out_fd >= 0 || err_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || p.revents == 0) continue;
            const ssize_t got = ::read(p.fd, buffer, sizeof buffer);
            std::string& text = p.fd == out_fd ? result.out : result.err;
            if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
            const bool enough = p.fd == out_fd && result.out.size() >= settings.close_output_after;
            if (got <= 0 || enough) {
                ::close(p.fd);
                (p.fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    if (out_fd >= 0) ::close(out_fd);
    if (err_fd >= 0) ::close(err_fd);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace vornikalo::testing

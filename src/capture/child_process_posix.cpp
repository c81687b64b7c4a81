/*
 * Runs a program through posix_spawnp with its standard input fed from a pipe, and reaps it with
 * waitpid. start_child leaves the pid and the pipe's write end in the ChildProcess. A caller whose
 * program reads to end of input must close that stream before wait_for_child, or each would wait
 * for the other.
 */
#include "capture/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace capture {

int start_child(const std::vector<std::string>& arguments, std::FILE* messages, ChildProcess& child) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_ends[2];
    // O_CLOEXEC on both ends leaves the child only its standard input; holding the write end too,
    // it would never see end of input.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(messages), STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[0]);
    if (spawned != 0) {
        ::close(pipe_ends[1]);
        return spawned;
    }
    child.pid = pid;
    child.input = ::fdopen(pipe_ends[1], "wb");
    if (child.input == nullptr) {
        // Saved first, as close and kill_child may change errno.
        const int why = errno;
        ::close(pipe_ends[1]);
        kill_child(pid);
        child.pid = -1;
        return why;
    }
    return 0;
}

std::optional<int> wait_for_child(ChildProcess& child) {
    int status = 0;
    pid_t waited;
    do waited = ::waitpid(child.pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    child.pid = -1;
    if (waited < 0 || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

void kill_child(pid_t pid) noexcept {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace capture

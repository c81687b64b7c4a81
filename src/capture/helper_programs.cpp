/*
 * Starts other programs with posix_spawnp, hands them open descriptors and collects their exit
 * codes. A pid returned by start_helper() is registered with watch_child() and stays so until
 * wait_for_helper() reaps it, directly or through stop_helper(). run_helper() does the whole
 * round, with standard error caught in a temporary file. Descriptor numbers from 3 up are an
 * agreement between helper_file_path() and start_helper().
 */
#include "capture/helper_programs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/output_file.h"

extern char** environ;

namespace capture {

namespace {

// Above the descriptors a helper is given, so that no dup2 of the spawn
// maps a descriptor onto itself (which would leave it close-on-exec).
constexpr int SPARE_DESCRIPTORS = 64;

}  // namespace

bool program_installed(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    // The <= lets an empty last entry count: for "/bin:" the second round starts at 5, the
    // string's size, and yields ".". An empty entry in PATH means the working directory.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The helper itself opens this name, so "self" is the helper: index 0 is its descriptor 3.
std::string helper_file_path(int index) { return "/proc/self/fd/" + std::to_string(3 + index); }

pid_t start_helper(const std::vector<std::string>& arguments, const HelperFiles& files, int& spawn_error) {
    // argv needs writable strings, and its pointers lead into these copies, which must not change
    // or go before the spawn.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<int> spares;
    const auto spare = [&](int fd) {
        // The spare closes on exec, but the dup2 made from it in the child does not, so the helper
        // keeps just the numbers it was meant to have.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, SPARE_DESCRIPTORS);
        spares.push_back(copy);
        return copy;
    };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto give = [&](int fd, int as) {
        if (fd >= 0) posix_spawn_file_actions_adddup2(&actions, spare(fd), as);
        else posix_spawn_file_actions_addopen(&actions, as, "/dev/null", as == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    };
    give(files.input, STDIN_FILENO);
    give(files.output, STDOUT_FILENO);
    give(files.messages, STDERR_FILENO);
    for (std::size_t i = 0; i < files.files.size(); ++i) give(files.files[i], 3 + static_cast<int>(i));
    pid_t pid = -1;
    // posix_spawnp returns its error instead of setting errno.
    spawn_error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own duplicates by now, so the spares are closed whether or not the spawn
    // succeeded.
    for (const int fd : spares)
        if (fd >= 0) ::close(fd);
    if (spawn_error != 0) return -1;
    watch_child(pid);
    return pid;
}

bool wait_for_helper(pid_t pid, int& exit_code) {
    int status = 0;
    pid_t waited;
    // A signal handled here can interrupt the wait while the helper still runs, so it is taken up
    // again.
    do waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    forget_child(pid);
    exit_code = waited >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_code == 0;
}

void stop_helper(pid_t pid) {
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so the wait ends soon; it also keeps a zombie from being left
    // behind. The exit code is of no interest.
    int exit_code = 0;
    wait_for_helper(pid, exit_code);
}

bool run_helper(const std::vector<std::string>& arguments, HelperFiles files, std::string& messages,
                int& exit_code) {
    std::FILE* said = make_message_file();
    if (said == nullptr) {
        exit_code = -1;
        return false;
    }
    files.messages = ::fileno(said);
    int spawn_error = 0;
    const pid_t pid = start_helper(arguments, files, spawn_error);
    const bool succeeded = pid > 0 && wait_for_helper(pid, exit_code);
    if (pid < 0) exit_code = -1;
    // The text is read before fclose, which deletes the temporary file.
    const std::string text = read_back(said);
    std::fclose(said);
    messages += text;
    return succeeded && text.empty();
}

std::FILE* make_message_file() {
    std::FILE* file = std::tmpfile();
    // Without this flag, every helper started while the file is open would inherit it; the one
    // meant to write there gets a duplicate.
    if (file != nullptr) ::fcntl(::fileno(file), F_SETFD, FD_CLOEXEC);
    return file;
}

std::string read_back(std::FILE* file) {
    std::string text;
    std::fflush(file);
    // The helper's descriptor shares its file offset with this stream, so after its writes the
    // position is at the end.
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    return text;
}

}  // namespace capture

/*
 * Answers each question with one or two POSIX calls, keeping no state between them. Failures come
 * back as "", 0, -1 or nullptr, with errno as the system call left it.
 */
#include "host/system_files.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace vornikalo::platform {

std::string program_directory() {
    std::vector<char> buffer(4096);
    // readlink writes no ending NUL, so the string is built from the length it returns; -1, as
    // where /proc is missing, gives "".
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

std::string working_directory() {
    std::vector<char> buffer(4096);
    return ::getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string{};
}

int open_bytes_for_reading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int open_bytes_for_writing(const std::string& path, bool append) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
}

void use_binary_standard_streams() {}

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

int terminal_columns(std::FILE* stream) {
    winsize size{};
    // The call fails on a pipe or a file, which gives 0.
    return ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool use_terminal_sequences(std::FILE*) { return true; }

int make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777); }

// A plain fopen will do: POSIX lets an open file be unlinked.
std::FILE* open_removable_for_writing(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

int replace_file(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()); }

std::FILE* open_scratch_file() {
    std::FILE* file = std::tmpfile();
    // tmpfile leaves the descriptor open to programs started later, so the flag is set here.
    if (file != nullptr) ::fcntl(::fileno(file), F_SETFD, FD_CLOEXEC);
    return file;
}

}  // namespace vornikalo::platform

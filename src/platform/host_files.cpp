/*
 * Finds, opens and reads the data file, and gives the program its heap blocks and its stop.
 * open_data_file tries the candidate paths in order and keeps the one that opened for file_path to
 * report. A path given to set_data_file_path replaces the whole search, so it must be set before
 * the file is opened.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

#ifndef VORNIKALO_DATA_DIR
#define VORNIKALO_DATA_DIR "/usr/local/share/vornikalo"
#endif

namespace vornikalo::platform {

namespace {

std::string explicit_data_path;
std::string opened_path;

std::string executable_directory() {
    std::vector<char> buffer(4096);
    // readlink adds no terminating null, so the string is built from the returned length. On
    // failure the empty result makes candidate_paths leave this directory out.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

// The working directory as an absolute path, so that messages say where it is.
std::string working_directory() {
    std::vector<char> buffer(4096);
    return ::getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string{};
}

// The first path that opens wins, so a copy in the working directory hides one beside the
// executable or in the data directory.
std::vector<std::string> candidate_paths(std::string_view name) {
    if (!explicit_data_path.empty()) return {explicit_data_path};
    const std::string cwd = working_directory();
    std::vector<std::string> paths{cwd.empty() ? std::string(name) : cwd + "/" + std::string(name)};
    if (const std::string dir = executable_directory(); !dir.empty())
        paths.push_back(dir + "/" + std::string(name));
    paths.push_back(std::string(VORNIKALO_DATA_DIR) + "/" + std::string(name));
    return paths;
}

// Opens path as a regular file, or says why it cannot be.
int open_regular(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    // A directory can be opened for reading without an error, so the type is checked here, on the
    // descriptor already open.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "is a directory" : "is not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void set_data_file_path(std::string path) { explicit_data_path = std::move(path); }

FileHandle open_data_file(std::string_view name) {
    std::string report;
    for (const std::string& path : candidate_paths(name)) {
        std::string why;
        const int fd = open_regular(path, why);
        if (fd >= 0) {
            opened_path = path;
            return fd;
        }
        report += "\n  " + path + ": " + why;
    }
    stop_program(2, "\nvornikalo: cannot open the asset file " + std::string(name) +
                        "; looked in:" + report);
}

std::size_t read_file(FileHandle file, std::uint8_t* destination, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        const ssize_t got = ::read(file, destination + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, so a short count is the caller's only
        // sign: 100 asked and 60 present gives 60.
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// The handle is ignored: this is the path of the latest successful open, and the view lasts only
// until opened_path changes.
std::string_view file_path(FileHandle) { return opened_path; }

void close_file(FileHandle file) { ::close(file); }

std::uint8_t* allocate_block(std::size_t bytes) {
    return static_cast<std::uint8_t*>(std::malloc(bytes));
}

void release_block(std::uint8_t* block) { std::free(block); }

// Does not return, which open_data_file relies on once its candidates run out. Standard output is
// flushed first so that earlier text comes before the message.
void stop_program(int exit_code, std::string_view message) {
    std::fflush(stdout);
    if (!message.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::exit(exit_code);
}

}  // namespace vornikalo::platform

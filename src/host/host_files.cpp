#include "host/host_files.h"

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/system_files.h"
#include "host/safe_files.h"
#include "video/assets.h"

// Windows has no fixed data directory: the file is beside the program.
#if !defined(VORNIKALO_DATA_DIR) && !defined(_WIN32)
#define VORNIKALO_DATA_DIR "/usr/local/share/vornikalo"
#endif
// The data directory as seen from the programs' directory once installed,
// so that an installed tree works wherever it was put or moved.
#ifndef VORNIKALO_DATA_DIR_FROM_PROGRAM
#define VORNIKALO_DATA_DIR_FROM_PROGRAM "../share/vornikalo"
#endif

namespace vornikalo::platform {

std::uint64_t wall_clock_seed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

namespace {

// The variable that names the asset file when --assets does not.
constexpr const char* ASSET_FILE_VARIABLE = "VORNIKALO_ASSETS";

// The places looked in, in order: the path the user named with --assets or
// the variable (alone), else the data directory the program was installed
// with, then the places relative to the program's own directory (the data
// directory as the installation laid it out, for a tree that was moved; the
// directory itself, for the build tree). Windows has no data directory: the
// file lies beside the program. Never the working directory: a file left
// there must not change what an installed program shows.
std::vector<std::string> candidate_paths(const std::string& explicit_path, std::string_view name) {
    if (!explicit_path.empty()) return {explicit_path};
    if (const char* named = std::getenv(ASSET_FILE_VARIABLE); named != nullptr && named[0] != '\0') return {named};
    std::vector<std::string> paths;
    const auto add = [&](const std::filesystem::path& path) {
        const std::string normal = path.lexically_normal().string();
        for (const std::string& known : paths)
            if (known == normal) return;
        paths.push_back(normal);
    };
#ifdef VORNIKALO_DATA_DIR
    add(std::filesystem::path(VORNIKALO_DATA_DIR) / name);
#endif
    if (const std::string dir = program_directory(); !dir.empty()) {
#ifndef _WIN32
        add(std::filesystem::path(dir) / VORNIKALO_DATA_DIR_FROM_PROGRAM / name);
#endif
        add(std::filesystem::path(dir) / name);
    }
    return paths;
}

// Reads up to destination.size() bytes; fewer at the end of the file or on a
// read error.
std::size_t read_all(int fd, std::span<std::uint8_t> destination) {
    std::size_t total = 0;
    while (total < destination.size()) {
        const ssize_t got = ::read(fd, destination.data() + total, destination.size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

}  // namespace

AssetFileRead read_asset_file(const std::string& explicit_path, std::span<std::uint8_t> destination) {
    std::string report;
    for (const std::string& path : candidate_paths(explicit_path, ASSET_FILE_NAME)) {
        std::string why;
        const int fd = open_regular_file(path, why);
        if (fd < 0) {
            report += "\n  " + path + ": " + why;
            continue;
        }
        AssetFileRead read{read_all(fd, destination), path, std::nullopt};
        ::close(fd);
        return read;
    }
    return {0, {},
            Stop{2, "\nvornikalo: cannot open the asset file " + std::string(ASSET_FILE_NAME) +
                        "; looked in:" + report}};
}

std::string installed_asset_file() {
    return (std::filesystem::path(installed_data_directory()) / ASSET_FILE_NAME).string();
}

#ifdef _WIN32
// The installed file is the one beside the program.
std::string_view installed_data_directory() {
    static const std::string folder = program_directory();
    return folder;
}
std::string_view data_directory_from_program() { return "."; }
#else
std::string_view installed_data_directory() { return VORNIKALO_DATA_DIR; }
std::string_view data_directory_from_program() { return VORNIKALO_DATA_DIR_FROM_PROGRAM; }
#endif

void stop_program(const Stop& stop) {
    std::fflush(stdout);
    if (!stop.message.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(stop.message.size()), stop.message.data());
    std::exit(stop.exit_code);
}

}  // namespace vornikalo::platform

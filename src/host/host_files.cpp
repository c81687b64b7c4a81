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

std::vector<std::string> candidate_paths(const std::string& explicit_path, std::string_view name) {
    if (!explicit_path.empty()) return {explicit_path};
    const std::string cwd = working_directory();
    std::vector<std::string> paths{cwd.empty() ? std::string(name) : (std::filesystem::path(cwd) / name).string()};
    const auto add = [&](const std::filesystem::path& path) {
        const std::string normal = path.lexically_normal().string();
        for (const std::string& known : paths)
            if (known == normal) return;
        paths.push_back(normal);
    };
    if (const std::string dir = program_directory(); !dir.empty()) {
        add(std::filesystem::path(dir) / name);
#ifndef _WIN32
        add(std::filesystem::path(dir) / VORNIKALO_DATA_DIR_FROM_PROGRAM / name);
#endif
    }
#ifdef VORNIKALO_DATA_DIR
    add(std::filesystem::path(VORNIKALO_DATA_DIR) / name);
#endif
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

void stop_program(const Stop& stop) {
    std::fflush(stdout);
    if (!stop.message.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(stop.message.size()), stop.message.data());
    std::exit(stop.exit_code);
}

}  // namespace vornikalo::platform

/*
 * Gives a host without a window its console, seed and asset file from the settings it was made
 * with; graphics mode is no more than a flag here.
 */
#include "headless/headless.h"

#include "host/host_files.h"

namespace vornikalo::platform {

void HeadlessHost::write_console(std::string_view text) {
    if (settings_.console == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), settings_.console);
    std::fflush(settings_.console);
}

std::uint64_t HeadlessHost::time_of_day_seed() {
    // Kept so that seed_used() can report a wall-clock seed too.
    seed_used_ = settings_.seed ? *settings_.seed : wall_clock_seed();
    return seed_used_;
}

AssetFileRead HeadlessHost::read_asset_file(std::span<std::uint8_t> destination) {
    return platform::read_asset_file(settings_.asset_path, destination);
}

std::optional<Stop> HeadlessHost::enter_graphics_mode() {
    graphics_ = true;
    return std::nullopt;
}

}  // namespace vornikalo::platform

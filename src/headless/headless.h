// The headless back end: no window and virtual time. The clock starts at
// 0 ms and advances only by the delays the host waits, so drawing takes no
// time and every run with the same seed and key gives the same frames and
// delays. The notice goes to a stream of the host's choice (standard error
// in the capture tool, so that standard output carries its records).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vornikalo::platform {

class HeadlessHost final : public Host {
public:
    struct Settings {
        std::optional<std::uint64_t> seed;  // without one, the wall clock
        std::string asset_path;             // empty: the usual search
        std::FILE* console = stderr;        // nullptr: the text is dropped
    };

    explicit HeadlessHost(Settings settings) : settings_(std::move(settings)) {}

    void clear_console() override {}
    void write_console(std::string_view text) override;
    std::uint16_t timer_ticks() override { return timer_ticks_after_ms(clock_ms_); }
    std::uint64_t time_of_day_seed() override;
    AssetFileRead read_asset_file(std::span<std::uint8_t> destination) override;
    std::optional<Stop> enter_graphics_mode() override;

    // The virtual clock goes on by ms.
    void wait_ms(std::uint16_t ms) { clock_ms_ += ms; }
    std::uint64_t elapsed_ms() const { return clock_ms_; }

    // The seed the demo was given, once it has asked for one.
    std::uint64_t seed_used() const { return seed_used_; }

    bool in_graphics_mode() const { return graphics_; }

private:
    void close_screen() override { graphics_ = false; }

    Settings settings_;
    std::uint64_t clock_ms_ = 0;
    std::uint64_t seed_used_ = 0;
    bool graphics_ = false;
};

}  // namespace vornikalo::platform

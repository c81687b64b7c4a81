// The host of the vornikalo program: real time, the text console on standard
// output, and the picture on the screen chosen when graphics mode starts —
// the SDL window where a display can be shown, else the terminal when
// standard output is one that can draw it, else a stop with a message.
//
// Ctrl+C, SIGTERM and a closed terminal (SIGHUP) count as a key press, so the
// demo plays its end sequence, the screen is given back and the exit code is
// 0 as after any key.
#pragma once

#include <chrono>
#include <string>

#include "platform/platform.h"

namespace vornikalo::platform {

class DesktopHost final : public Host {
public:
    // Installs the stop signals' handler (a signal ignored from the start,
    // as under nohup, stays ignored).
    DesktopHost();
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    void clear_console() override;
    void write_console(std::string_view text) override;
    std::uint16_t timer_ticks() override;
    std::uint64_t time_of_day_seed() override { return wall_clock_seed(); }
    AssetFileRead read_asset_file(std::span<std::uint8_t> destination) override;
    std::optional<Stop> enter_graphics_mode() override;

    // The frame loop's side of the machine.
    bool key_waiting();
    void show(const Picture& picture, const Palette6& palette);
    void wait_ms(std::uint16_t ms);

private:
    enum class Screen { text, window, terminal };
    using Clock = std::chrono::steady_clock;

    void close_screen() override;

    Clock::time_point start_ = Clock::now();
    Screen screen_ = Screen::text;
};

}  // namespace vornikalo::platform

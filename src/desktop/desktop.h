// The host of the vornikalo program: real time, the text console on standard
// output, and the picture on the screen chosen when graphics mode starts —
// the SDL window where a display can be shown, else the terminal when
// standard output is one that can draw it, else a stop with a message.
//
// Ctrl+C, SIGTERM and a closed terminal (SIGHUP) count as a key press, so the
// demo plays its end sequence, the screen is given back and the exit code is
// 0 as after any key.
//
// As a screensaver (--window-id, --root) the picture goes into a window of
// another program's and nothing is written: a stop signal ends the program
// at once with exit code 0, and that window going away ends it as a closed
// window does.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "desktop/screens.h"
#include "platform/platform.h"

namespace vornikalo::platform {

// How the window draws the picture (--renderer).
using WindowRenderer = sdl_window::Renderer;
// The terminal's picture (--graphics) and colours (--colors), in the order
// of the options' words.
#if VORNIKALO_TERMINAL
using TerminalGraphics = terminal_screen::Graphics;
using TerminalColors = terminal_screen::Colours;
using TerminalPictureSize = terminal_screen::PictureSize;
#endif

// What the command line chose; the defaults are the program's behaviour
// without options.
struct DesktopSettings {
    std::optional<std::uint64_t> seed;  // without one, the wall clock
    std::string asset_path;             // empty: the usual search
    bool loop = false;                  // the demo again and again, until a key
    // The screensaver's X window to draw into (0: the screen's root window);
    // none: a window of the program's own.
    std::optional<std::uint64_t> window_id;
    // The window.
    bool fullscreen = false;   // start fullscreen
    bool end_on_pointer = false;  // a click or a move of the pointer counts as a key (Windows' screensaver)
    int scale = 0;             // start at scale x (320 x 240); 0: 960 x 720, or less where that does not fit
    bool pixel_perfect = false;  // whole screen pixels only, no smoothing
    WindowRenderer renderer = WindowRenderer::automatic;
    // The terminal.
    bool terminal = false;  // the terminal even where a display can be shown
#if VORNIKALO_TERMINAL
    TerminalGraphics graphics = TerminalGraphics::automatic;
    TerminalColors colors = TerminalColors::automatic;
    TerminalPictureSize picture_size{};  // --size
#endif

    // For the tests of long runs: the demo's clock runs this many times as
    // fast (VORNIKALO_CLOCK_RATE in the environment); the frames stay the same.
    int clock_rate = 1;

    bool screensaver() const { return window_id.has_value(); }
};

class DesktopHost final : public Host {
public:
    // Installs the stop signals' handler (a signal ignored from the start,
    // as under nohup, stays ignored).
    explicit DesktopHost(DesktopSettings settings = {});
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    void clear_console() override;
    void write_console(std::string_view text) override;
    std::uint16_t timer_ticks() override;
    std::uint64_t time_of_day_seed() override;
    AssetFileRead read_asset_file(std::span<std::uint8_t> destination) override;
    std::optional<Stop> enter_graphics_mode() override;

    // The frame loop's side of the machine.
    bool key_waiting();
    // The window was closed: the program ends at once, before another frame.
    bool closed() const { return screen_ && screen_->closed(); }
    void show(const Picture& picture, const Palette6& palette);
    void wait_ms(std::uint16_t ms);

    // The seed the demo was given when it came from the wall clock, once
    // the demo has asked for one; nullopt with --seed.
    std::optional<std::uint64_t> clock_seed() const { return clock_seed_; }

    // Whether key_waiting() has said so since the run began.
    bool key_seen() const { return key_seen_; }

    // The next run starts on the screen as it is: up to its graphics mode,
    // which is already on, nothing is written.
    void play_again() {
        again_ = true;
        key_seen_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    void close_screen() override;

    DesktopSettings settings_;
    Clock::time_point start_ = Clock::now();
    std::unique_ptr<Screen> screen_;  // none in text mode
    std::optional<std::uint64_t> clock_seed_;
    bool key_seen_ = false;
    bool again_ = false;
};

}  // namespace vornikalo::platform

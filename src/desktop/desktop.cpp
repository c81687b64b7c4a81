/*
 * Gives the demo its clock, seed, asset file, console and screen on a desktop system. Entering
 * graphics mode picks one screen, a window or the terminal; from then on pictures, key checks and
 * waits go through it until it is closed. A replay keeps that screen: again_ silences the console
 * until graphics mode is entered, which clears it. The clock rate speeds up the timer and shortens
 * the waits by the same factor.
 */
#include "desktop/desktop.h"

#include <cstdio>
#include <thread>
#include <utility>

#include "desktop/system_console.h"
#include "host/host_files.h"
#include "host/pixels.h"

namespace vornikalo::platform {

DesktopHost::DesktopHost(DesktopSettings settings) : settings_(std::move(settings)) {
    watch_stop_requests(settings_.screensaver());
}

DesktopHost::~DesktopHost() { close_screen(); }

// The user's screen is kept as it was: the picture goes on the alternate
// screen or in a window, and the notice is a line of output.
void DesktopHost::clear_console() {}

void DesktopHost::write_console(std::string_view text) {
    if (again_ || settings_.screensaver()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::uint16_t DesktopHost::timer_ticks() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
    // The real time is multiplied by the rate before it becomes ticks: at rate 10, 55 ms count as
    // 550 ms.
    return timer_ticks_after_ms(static_cast<std::uint64_t>(elapsed.count()) *
                                static_cast<std::uint64_t>(settings_.clock_rate));
}

std::uint64_t DesktopHost::time_of_day_seed() {
    if (settings_.seed) return *settings_.seed;
    // Each run without a given seed overwrites this, so after a loop it holds the last run's seed.
    clock_seed_ = wall_clock_seed();
    return *clock_seed_;
}

AssetFileRead DesktopHost::read_asset_file(std::span<std::uint8_t> destination) {
    return platform::read_asset_file(settings_.asset_path, destination);
}

std::optional<Stop> DesktopHost::enter_graphics_mode() {
    // The screen of the run before is still open, so nothing is opened or blanked here.
    if (again_) {
        again_ = false;
        return std::nullopt;
    }
    std::string why_no_window;
    const sdl_window::Settings window{settings_.renderer, settings_.pixel_perfect, settings_.scale,
                                      settings_.fullscreen, settings_.window_id,
                                      settings_.end_on_pointer};
    // The window is tried first. A refusal leaves screen_ empty and its reason in why_no_window,
    // which the messages below quote.
    if (!settings_.terminal || settings_.screensaver()) screen_ = open_window_screen(window, why_no_window);
    // A screensaver has no terminal to fall back on, so it stops here.
    if (!screen_ && settings_.screensaver())
        return Stop{1, "vornikalo: cannot draw into the screensaver's window: " + why_no_window};
#if VORNIKALO_TERMINAL
    std::string refused;
    if (!screen_) screen_ = open_terminal_screen({settings_.graphics, settings_.colors, settings_.picture_size}, refused);
    if (!refused.empty()) {
        write_console("\n");
        return Stop{1, refused};
    }
    if (!screen_ && settings_.terminal) {
        write_console("\n");
        return Stop{1, "vornikalo: --terminal was given, but standard output is not a terminal that can "
                       "draw the picture."};
    }
    if (!screen_) {
        write_console("\n");
        return Stop{1, "vornikalo: no display is available (" + why_no_window +
                           ") and standard output is not a terminal that can draw the picture.\n"
                           "To render the demo without a display, use vornikalo-capture "
                           "(see vornikalo-capture --help)."};
    }
#else
    if (!screen_) {
        write_console("\n");
        return Stop{1, "vornikalo: the window cannot be shown (" + why_no_window + ").\n"
                       "To render the demo without a display, use vornikalo-capture "
                       "(see vornikalo-capture --help)."};
    }
#endif
    show(Picture{}, vga_default_palette());
    return std::nullopt;
}

void DesktopHost::close_screen() { screen_.reset(); }

bool DesktopHost::key_waiting() {
    const bool key = (screen_ && screen_->key_waiting()) || stop_requested();
    // Remembered even when a later call finds no key, until play_again() clears it.
    key_seen_ = key_seen_ || key;
    return key;
}

void DesktopHost::show(const Picture& picture, const Palette6& palette) {
    if (screen_) screen_->show(picture.data(), pixel_palette(palette, PixelOrder::argb_word));
}

void DesktopHost::wait_ms(std::uint16_t ms) {
    // The deadline is fixed before waiting, in microseconds so that the division by the rate keeps
    // its precision: 55 ms at rate 10 are 5500 microseconds.
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(1000 * ms / settings_.clock_rate);
    if (screen_)
        screen_->wait_until(deadline);
    else
        std::this_thread::sleep_until(deadline);
}

}  // namespace vornikalo::platform

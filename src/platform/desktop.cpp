// The host of the vornikalo program: real time, the text console on standard
// output, and the picture on the screen chosen when graphics mode starts —
// the SDL window where a display can be shown, else the terminal when
// standard output is one that can draw it, else the program stops with a
// message.
//
// Ctrl+C, SIGTERM and a closed terminal (SIGHUP) count as a key press, so the
// demo plays its end sequence, the screen is given back and the exit code is
// 0 as after any key. The handler only raises a flag; it resets itself, so a
// second signal of the same kind ends the program at once.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/sdl_window.h"
#include "platform/terminal_screen.h"
#include "platform/vga_palette.h"

namespace vornikalo::platform {

namespace {

enum class Screen { text, window, terminal };

using Clock = std::chrono::steady_clock;

const Clock::time_point program_start = Clock::now();

volatile std::sig_atomic_t stop_signal_seen = 0;

void note_stop_signal(int) { stop_signal_seen = 1; }

// A signal ignored from the start stays ignored (nohup, background jobs).
bool install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
    return true;
}

// From program start, so that a signal during the text phase counts too.
[[maybe_unused]] const bool stop_signals_installed = install_stop_signals();

struct Display {
    Screen screen = Screen::text;
    ArgbPalette palette{};
    bool palette_changed = false;
    std::uint8_t picture[PICTURE_BYTES] = {};
};

Display display;

Screen open_screen() {
    std::string why_no_window;
    if (sdl_window::open(why_no_window)) return Screen::window;
    if (terminal_screen::can_draw()) {
        terminal_screen::open();
        return Screen::terminal;
    }
    console_write("\n");
    stop_program(1, "vornikalo: no display is available (" + why_no_window +
                        ") and standard output is not a terminal that can draw the picture.\n"
                        "To render the demo without a display, use vornikalo-capture "
                        "(see vornikalo-capture --help).");
}

void close_screen() {
    switch (display.screen) {
        case Screen::window: sdl_window::close(); break;
        case Screen::terminal: terminal_screen::close(); break;
        case Screen::text: break;
    }
    display.screen = Screen::text;
}

void present() {
    display.palette_changed = false;
    switch (display.screen) {
        case Screen::window: sdl_window::show(display.picture, display.palette); break;
        case Screen::terminal: terminal_screen::show(display.picture, display.palette); break;
        case Screen::text: break;
    }
}

// A palette write takes effect at once on the shown picture; the picture is
// redrawn when the host next gets control rather than once per entry.
void present_palette_change() {
    if (display.palette_changed) present();
}

}  // namespace

void set_video_mode(std::uint8_t mode) {
    if (mode == VIDEO_MODE_GRAPHICS) {
        const Palette6 defaults = vga_default_palette();
        for (int i = 0; i < 256; ++i) display.palette[i] = argb_of(defaults[i]);
        std::fill_n(display.picture, PICTURE_BYTES, std::uint8_t{0});
        if (display.screen == Screen::text) display.screen = open_screen();
        present();
        return;
    }
    close_screen();
    // The user's terminal keeps what it showed; the prompt starts on a fresh line.
    console_write("\n");
    console_flush();
}

void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
    display.palette[index] = argb_of({static_cast<std::uint8_t>(red & 63),
                                      static_cast<std::uint8_t>(green & 63),
                                      static_cast<std::uint8_t>(blue & 63)});
    display.palette_changed = true;
}

void show_picture(const std::uint8_t* picture) {
    std::copy_n(picture, PICTURE_BYTES, display.picture);
    present();
}

void clear_picture() {
    std::fill_n(display.picture, PICTURE_BYTES, std::uint8_t{0});
    present();
}

bool key_pressed() {
    present_palette_change();
    bool key = false;
    switch (display.screen) {
        case Screen::window: key = sdl_window::key_waiting(); break;
        case Screen::terminal: key = terminal_screen::key_waiting(); break;
        case Screen::text: break;
    }
    return key || stop_signal_seen != 0;
}

void delay_ms(std::uint16_t ms) {
    present_palette_change();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    switch (display.screen) {
        case Screen::window: sdl_window::wait_until(deadline); break;
        case Screen::terminal: terminal_screen::wait_until(deadline); break;
        case Screen::text: std::this_thread::sleep_until(deadline); break;
    }
}

std::uint16_t read_timer_ticks() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - program_start);
    return timer_ticks_after_ms(static_cast<std::uint64_t>(elapsed.count()));
}

std::uint64_t time_of_day_seed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// The user's screen is kept as it was: the picture goes on the alternate
// screen or in a window, and the notice is a line of output.
void console_clear() {}

void console_write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void console_flush() { std::fflush(stdout); }

}  // namespace vornikalo::platform

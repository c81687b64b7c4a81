// The seam between the demo and the machine.
//
// A frame asks the machine nothing while it runs: the host's loop gives it
// what it reads (is a key waiting, the timer's reading) as values and gets
// back what the machine must do (the picture and palette to show, the delay
// to wait, whether the demo is over). Start-up and the end, in text mode, go
// through the few operations of a Host: the text console, the timer, the
// seed, the asset file, and the switches between text and graphics mode.
//
// Every back end (a window or terminal, the headless capture host, a web
// page) is a Host in a file of its own; what they all share is written once
// here and in host_files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "video/video.h"

namespace vornikalo::platform {

// The program stops: the message (if any) as a line on standard error, in
// text mode, and the exit code.
struct Stop {
    int exit_code = 0;
    std::string message;
};

// What reading the asset file gave: the bytes read (fewer than asked at the
// end of a short file) from the file at path, or the stop when it could not
// be opened.
struct AssetFileRead {
    std::size_t bytes = 0;
    std::string path;
    std::optional<Stop> stop;
};

class Host {
public:
    virtual ~Host() = default;

    // The text console: cleared, or text written and shown at once.
    virtual void clear_console() = 0;
    virtual void write_console(std::string_view text) = 0;

    // The low 16 bits of the system timer, 1193182 / 65536 ticks per second.
    virtual std::uint16_t timer_ticks() = 0;

    // The seed of the snowfall's generator, from the time of day.
    virtual std::uint64_t time_of_day_seed() = 0;

    // Reads the asset file's first destination.size() bytes into destination.
    virtual AssetFileRead read_asset_file(std::span<std::uint8_t> destination) = 0;

    // The screen shows pictures from now on; a stop when it cannot.
    virtual std::optional<Stop> enter_graphics_mode() = 0;

    // Back to the text console, which keeps what it showed; the notice line
    // is ended so that what follows starts on a line of its own.
    void leave_graphics_mode() {
        close_screen();
        write_console("\n");
    }

private:
    virtual void close_screen() = 0;
};

// The timer reading for a clock that has run elapsed_ms milliseconds.
constexpr std::uint16_t timer_ticks_after_ms(std::uint64_t elapsed_ms) {
    return static_cast<std::uint16_t>(elapsed_ms * 1193182u / 65536000u);
}

}  // namespace vornikalo::platform

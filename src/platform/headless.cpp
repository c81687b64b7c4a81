/*
 * Replaces the screen, keyboard and timer with one record in memory: the platform functions act on
 * it as the demo runs, and those in the headless namespace set its inputs and read its results.
 * Pictures stay as palette indices, so a reader needs the palette too. A seed must be set before
 * time_of_day_seed is called.
 */
#include "platform/headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/platform.h"

namespace vornikalo::platform {

namespace {

struct HeadlessMachine {
    std::uint64_t clock_ms = 0;
    bool key_waiting = false;
    std::optional<std::uint64_t> seed;
    std::uint64_t seed_used = 0;
    std::uint8_t mode = VIDEO_MODE_TEXT;
    std::uint8_t picture[PICTURE_BYTES] = {};
    Palette6 palette{};
};

HeadlessMachine machine;

}  // namespace

namespace headless {

void set_seed(std::optional<std::uint64_t> seed) { machine.seed = seed; }
std::uint64_t seed_used() { return machine.seed_used; }
void set_key_waiting(bool waiting) { machine.key_waiting = waiting; }
// Points into the live record, so the next picture, mode change or reset overwrites it; copy the
// bytes to keep a frame.
const std::uint8_t* shown_picture() { return machine.picture; }
const Palette6& palette() { return machine.palette; }
std::uint64_t elapsed_ms() { return machine.clock_ms; }
std::uint8_t video_mode() { return machine.mode; }

// The seed is carried over because the fresh record would drop it; seed_used goes back to 0.
void reset() {
    const std::optional<std::uint64_t> seed = machine.seed;
    machine = HeadlessMachine{};
    machine.seed = seed;
}

}  // namespace headless

void set_video_mode(std::uint8_t mode) {
    machine.mode = mode;
    std::fill_n(machine.picture, PICTURE_BYTES, std::uint8_t{0});
    // Entering graphics mode discards earlier palette entries; other modes leave them alone.
    if (mode == VIDEO_MODE_GRAPHICS) machine.palette = vga_default_palette();
    if (mode == VIDEO_MODE_TEXT) console_write("\n");
}

void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
    // Only the low six bits count: 63 stays 63, 64 becomes 0.
    machine.palette[index] = {static_cast<std::uint8_t>(red & 63),
                              static_cast<std::uint8_t>(green & 63),
                              static_cast<std::uint8_t>(blue & 63)};
}

void show_picture(const std::uint8_t* picture) {
    std::copy_n(picture, PICTURE_BYTES, machine.picture);
}

void clear_picture() { std::fill_n(machine.picture, PICTURE_BYTES, std::uint8_t{0}); }

bool key_pressed() { return machine.key_waiting; }

void delay_ms(std::uint16_t ms) { machine.clock_ms += ms; }

// 1000 ms reads as 18 ticks, the fraction dropped.
std::uint16_t read_timer_ticks() { return timer_ticks_after_ms(machine.clock_ms); }

std::uint64_t time_of_day_seed() {
    if (!machine.seed) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // Recorded so that a run seeded from the clock can be repeated through set_seed.
        machine.seed_used =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    } else {
        machine.seed_used = *machine.seed;
    }
    return machine.seed_used;
}

// The capture tool's standard output carries its records; the notice goes
// to standard error.
void console_clear() {}
void console_write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}
void console_flush() { std::fflush(stderr); }

}  // namespace vornikalo::platform

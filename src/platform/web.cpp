#include "platform/web.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "platform/platform.h"
#include "platform/vga_palette.h"

// The page's side of the seam: web/page.js puts these on Module.screenHost.
// Each takes plain numbers or a view of the module's memory.

// Video mode 3 (text) or 19 (graphics: the page blanks its picture).
EM_JS(void, page_set_video_mode, (int mode), { Module.screenHost.setVideoMode(mode); });

// 320 x 200 RGBA pixels at address rgba.
EM_JS(void, page_show_picture, (const std::uint8_t* rgba), {
    Module.screenHost.showPicture(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
});

EM_JS(void, page_console_clear, (), { Module.screenHost.consoleClear(); });

EM_JS(void, page_console_write, (const char* text, std::size_t length), {
    Module.screenHost.consoleWrite(UTF8ToString(text, length));
});

// The seed, as its low and high 32 bits, so that the page can offer a link
// that replays the same snow.
EM_JS(void, page_seed_used, (std::uint32_t low, std::uint32_t high), {
    Module.screenHost.seedUsed(low >>> 0, high >>> 0);
});

// The demo's clock in milliseconds: the page runs it only while the demo is
// shown, so that a hidden page neither shortens the paced delays nor ends
// the demo unseen.
EM_JS(double, page_clock_ms, (), { return Module.screenHost.clockMs(); });

namespace vornikalo::platform {

namespace {

constexpr std::uint32_t OPAQUE = 0xff000000u;

struct WebMachine {
    double start_ms = 0;
    bool key_waiting = false;
    std::optional<std::uint64_t> seed;
    // RGBA in memory order, one word per palette entry.
    std::uint32_t colours[256] = {};
    std::uint32_t rgba[PICTURE_BYTES] = {};
};

WebMachine machine;

std::uint32_t rgba_of(const Rgb6& c) {
    return OPAQUE | std::uint32_t{scale_6_to_8(c.blue)} << 16 |
           std::uint32_t{scale_6_to_8(c.green)} << 8 | scale_6_to_8(c.red);
}

void send_picture() { page_show_picture(reinterpret_cast<const std::uint8_t*>(machine.rgba)); }

}  // namespace

namespace web {

void set_seed(std::optional<std::uint64_t> seed) { machine.seed = seed; }

void press_key() { machine.key_waiting = true; }

void reset() {
    machine.start_ms = page_clock_ms();
    machine.key_waiting = false;
    std::fill_n(machine.colours, 256, OPAQUE);
    page_set_video_mode(VIDEO_MODE_TEXT);
}

}  // namespace web

void set_video_mode(std::uint8_t mode) {
    if (mode == VIDEO_MODE_GRAPHICS) {
        const Palette6 palette = vga_default_palette();
        std::transform(palette.begin(), palette.end(), machine.colours, rgba_of);
    }
    page_set_video_mode(mode);
    if (mode == VIDEO_MODE_TEXT) console_write("\n");
}

void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
    machine.colours[index] = rgba_of({static_cast<std::uint8_t>(red & 63),
                                      static_cast<std::uint8_t>(green & 63),
                                      static_cast<std::uint8_t>(blue & 63)});
}

// Each picture is coloured as the palette stands when it is sent; the demo
// changes the palette only before its first picture.
void show_picture(const std::uint8_t* picture) {
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) machine.rgba[i] = machine.colours[picture[i]];
    send_picture();
}

void clear_picture() {
    std::fill_n(machine.rgba, PICTURE_BYTES, machine.colours[0]);
    send_picture();
}

bool key_pressed() { return machine.key_waiting; }

// The page waits the delay that run_frame returns on its own timer, so that
// the browser stays free; a wait here would freeze the page.
void delay_ms(std::uint16_t) {}

std::uint16_t read_timer_ticks() {
    const double elapsed = std::max(0.0, page_clock_ms() - machine.start_ms);
    return timer_ticks_after_ms(static_cast<std::uint64_t>(elapsed));
}

std::uint64_t time_of_day_seed() {
    std::uint64_t seed = 0;
    if (machine.seed) {
        seed = *machine.seed;
    } else {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        seed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }
    page_seed_used(static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32));
    return seed;
}

void console_clear() { page_console_clear(); }

void console_write(std::string_view text) { page_console_write(text.data(), text.size()); }

// Every write reaches the page at once.
void console_flush() {}

}  // namespace vornikalo::platform

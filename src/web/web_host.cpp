#include "web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/host_files.h"
#include "host/pixels.h"

// The page's side of the seam: web/page.js puts these on Module.screenHost.
// Each takes plain numbers or a view of the module's memory.

// Video mode 3 (text) or 19 (graphics: the page blanks its picture).
EM_JS(void, page_set_video_mode, (int mode), { Module.screenHost.setVideoMode(mode); });

// The picture's 320 x 200 palette indices at address picture, and the
// palette's 256 colours as RGBA bytes at address palette: views of the
// module's memory, valid during the call. The page turns indices into
// colours where it shows the picture (on the graphics card when it can).
EM_JS(void, page_show_picture, (const std::uint8_t* picture, const std::uint32_t* palette), {
    Module.screenHost.showPicture(HEAPU8.subarray(picture, picture + 320 * 200),
                                  HEAPU8.subarray(palette, palette + 256 * 4));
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

WebHost::WebHost(std::optional<std::uint64_t> seed) : seed_(seed), start_ms_(page_clock_ms()) {
    page_set_video_mode(VIDEO_MODE_TEXT);
}

void WebHost::clear_console() { page_console_clear(); }

void WebHost::write_console(std::string_view text) { page_console_write(text.data(), text.size()); }

std::uint16_t WebHost::timer_ticks() {
    const double elapsed = std::max(0.0, page_clock_ms() - start_ms_);
    return timer_ticks_after_ms(static_cast<std::uint64_t>(elapsed));
}

std::uint64_t WebHost::time_of_day_seed() {
    const std::uint64_t seed = seed_ ? *seed_ : wall_clock_seed();
    page_seed_used(static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32));
    return seed;
}

// The asset file is packaged into the module's file system.
AssetFileRead WebHost::read_asset_file(std::span<std::uint8_t> destination) {
    return platform::read_asset_file({}, destination);
}

std::optional<Stop> WebHost::enter_graphics_mode() {
    page_set_video_mode(VIDEO_MODE_GRAPHICS);
    return std::nullopt;
}

void WebHost::close_screen() { page_set_video_mode(VIDEO_MODE_TEXT); }

void WebHost::show(const Picture& picture, const Palette6& palette) {
    colours_ = pixel_palette(palette, PixelOrder::rgba_bytes);
    page_show_picture(picture.data(), colours_.data());
}

}  // namespace vornikalo::platform

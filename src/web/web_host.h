// The web back end: the demo compiled to WebAssembly in a page.
//
// The picture chain: 320 x 200 palette indices and the palette, scaled to
// 8 bits as RGBA, both in the module's memory -> the page's display canvas
// (web/page.js): with WebGL 2, two textures that a shader turns into
// whole-pixel blocks of the colours on the graphics card; without it, RGBA
// made in the page's script on a 320 x 200 canvas, drawn in blocks -> the
// browser scales the display canvas to the screen at 4:3.
//
// The browser owns the loop: the page calls the one-frame steps of the
// driver from its timer and waits the delays itself, so nothing here blocks.
// The text console is the page's text screen; a key or a click on the page
// is the waiting key; the clock is the page's, which runs only while the
// demo is shown.
#pragma once

#include <cstdint>
#include <optional>

#include "host/pixels.h"
#include "platform/platform.h"

namespace vornikalo::platform {

class WebHost final : public Host {
public:
    // seed: from the page's address; without one, the clock.
    explicit WebHost(std::optional<std::uint64_t> seed);

    void clear_console() override;
    void write_console(std::string_view text) override;
    std::uint16_t timer_ticks() override;
    std::uint64_t time_of_day_seed() override;
    AssetFileRead read_asset_file(std::span<std::uint8_t> destination) override;
    std::optional<Stop> enter_graphics_mode() override;

    // The frame loop's side of the page.
    void press_key() { key_waiting_ = true; }
    bool key_waiting() const { return key_waiting_; }
    void show(const Picture& picture, const Palette6& palette);

private:
    void close_screen() override;

    std::optional<std::uint64_t> seed_;
    double start_ms_ = 0;
    bool key_waiting_ = false;
    PixelPalette colours_{};  // the palette of the picture shown, RGBA bytes in memory order
};

}  // namespace vornikalo::platform

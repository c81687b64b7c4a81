// The web back end: the demo compiled to WebAssembly in a page.
//
// The picture chain: 320 x 200 palette indices -> the palette, scaled to
// 8 bits -> 320 x 200 RGBA in the module's memory -> ImageData on the page's
// 320 x 200 canvas -> the page scales that canvas to the screen at 4:3.
//
// The browser owns the loop: the page calls the one-frame steps of the
// driver from its timer and waits the delays itself, so nothing here blocks.
// The text console is the page's text screen; a key or a click on the page
// is the waiting key; the clock is the page's monotonic clock.
#pragma once

#include <cstdint>
#include <optional>

namespace vornikalo::platform::web {

// The generator's seed (from the page's address); without one, the clock.
void set_seed(std::optional<std::uint64_t> seed);

// From now on key_pressed reports a waiting key.
void press_key();

// Clock, key, picture and video mode as at program start.
void reset();

}  // namespace vornikalo::platform::web

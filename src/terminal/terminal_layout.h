// Where the terminal back end puts the picture, in whole character cells.
#pragma once

#include <optional>
#include <string_view>

namespace vornikalo::platform::terminal_screen {

// The terminal's size in cells, and in pixels where it tells them (else 0).
struct TerminalSize {
    int columns, rows, width_px, height_px;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// Where the picture goes, in whole cells counted from 0.
struct Placement {
    int left, top, columns, rows;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// How large the user wants the picture (--size): at most so many columns
// and rows, or a percentage of the terminal's; by default all of it.
struct PictureSize {
    int columns = 0, rows = 0;  // 0: the terminal's
    int percent = 100;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// "COLSxROWS" (each 1 .. 10000) or "N%" (1 .. 100); nullopt when it is neither.
std::optional<PictureSize> parse_picture_size(std::string_view text);

bool pixel_size_known(const TerminalSize& size);

// The largest 4:3 picture that fits, in the room the wanted size leaves,
// centred in the terminal. Cells are taken as twice as tall as wide unless
// the pixel size says otherwise; pixel graphics leave the last row free, as
// the cursor moves below them.
Placement place_picture(const TerminalSize& size, bool pixel_graphics, const PictureSize& wanted = {});

// The most pixels a pixel picture is sent with: twice the demo's picture.
constexpr int MAX_SENT_WIDTH = 640;
constexpr int MAX_SENT_HEIGHT = 400;

// A picture the terminal cannot scale (sixel) at the pixel size it is drawn
// with: as place_picture for pixel graphics, but no larger than
// MAX_SENT_WIDTH x MAX_SENT_HEIGHT pixels, and centred in the whole terminal.
// Needs the pixel size.
Placement place_unscaled_pixels(const TerminalSize& size, const PictureSize& wanted = {});

}  // namespace vornikalo::platform::terminal_screen

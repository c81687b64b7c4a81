// Where the terminal back end puts the picture, in whole character cells.
#pragma once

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

bool pixel_size_known(const TerminalSize& size);

// The largest 4:3 picture that fits, centred. Cells are taken as twice as
// tall as wide unless the pixel size says otherwise; pixel graphics leave the
// last row free, as the cursor moves below them.
Placement place_picture(const TerminalSize& size, bool pixel_graphics);

// The most pixels a pixel picture is sent with: twice the demo's picture.
constexpr int MAX_SENT_WIDTH = 640;
constexpr int MAX_SENT_HEIGHT = 400;

// A picture the terminal cannot scale (sixel) at the pixel size it is drawn
// with: as place_picture for pixel graphics, but no larger than
// MAX_SENT_WIDTH x MAX_SENT_HEIGHT pixels, and centred in the whole terminal.
// Needs the pixel size.
Placement place_unscaled_pixels(const TerminalSize& size);

}  // namespace vornikalo::platform::terminal_screen

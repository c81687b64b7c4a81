// The picture drawn in the terminal on standard output through libchafa, for
// a machine without a display: kitty, sixel or iTerm2 graphics where the
// terminal is known to have them, coloured block symbols otherwise.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vornikalo::platform::terminal_screen {

// Whether standard output is a terminal that moves its cursor and shows
// colours: not a file or pipe, nor a terminal that calls itself "dumb".
bool can_draw();

// Takes over the terminal: the alternate screen, the cursor hidden, keys
// unechoed and unbuffered. Only when can_draw().
void open();

// Gives the terminal back as it was. Also runs at exit, should the program
// stop while the picture is shown.
void close();

// Draws the picture as large as the terminal allows at 4:3, in place.
void show(const std::uint8_t* picture, const PixelPalette& palette);

// True while a key press is waiting on the terminal; the key is left unread.
bool key_waiting();

// The terminal's size in cells, and in pixels where it tells them (else 0).
struct TerminalSize {
    int columns, rows, width_px, height_px;
};

// Where the picture goes, in whole cells counted from 0.
struct Placement {
    int left, top, columns, rows;
};

// The largest 4:3 picture that fits, centred. Cells are taken as twice as
// tall as wide unless the pixel size says otherwise; pixel graphics leave the
// last row free, as the cursor moves below them.
Placement place_picture(const TerminalSize& size, bool pixel_graphics);

}  // namespace vornikalo::platform::terminal_screen

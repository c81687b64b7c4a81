// What the terminal back end draws the picture with: pixel graphics (kitty,
// sixel, iTerm2) or block symbols, and in how many colours. The user's
// settings decide where they name a choice; the rest is guessed from the
// environment, as chafa's terminal database and the terminal's name read it.
#pragma once

#include <string>
#include <vector>

#include "terminal/terminal_layout.h"

namespace vornikalo::platform::terminal_screen {

// How pictures are drawn. automatic: pixel graphics where the terminal is
// known to have them and no multiplexer (tmux, screen) stands between, else
// block symbols.
enum class Graphics { automatic, symbols, sixel, kitty, iterm };

// The colours block symbols use. automatic: none when NO_COLOR is set, else
// what the terminal is known to have.
enum class Colours { automatic, none, eight, sixteen, indexed256, full };

// The user's choices; the defaults guess both, and the picture fills the
// terminal.
struct Settings {
    Graphics graphics = Graphics::automatic;
    Colours colours = Colours::automatic;
    PictureSize size{};
};

// What is drawn, decided when the terminal is taken: never automatic.
struct Output {
    Graphics graphics = Graphics::symbols;
    // The colours of block symbols, also where pixel graphics fall back to
    // them (sixel needs the cell's size in pixels).
    Colours colours = Colours::full;
    // Only ASCII symbols: the locale's character set is not UTF-8.
    bool ascii = false;
    // Only the block symbols every usual font of the Linux console holds.
    bool console_font = false;
    // Pixel pictures asked for inside tmux: they go through its passthrough,
    // placed by the pane's top and left in the terminal outside.
    bool tmux_passthrough = false;
    int pane_top = 0, pane_left = 0;
    PictureSize size{};

    friend bool operator==(const Output&, const Output&) = default;
};

// Settings applied to an environment of NAME=value strings.
Output choose_output(const Settings& settings, const std::vector<std::string>& environment);

// Whether the tmux this process runs in passes escapes through to the
// terminal outside (its allow-passthrough option on), as `tmux show -gv
// allow-passthrough` says.
bool tmux_allows_passthrough();

// Where this process's tmux pane is in the terminal outside: its top and
// left cell as tmux displays them (a status line at the top not counted).
void find_tmux_pane(int& pane_top, int& pane_left);

// This process's environment as NAME=value strings.
std::vector<std::string> process_environment();

}  // namespace vornikalo::platform::terminal_screen

// The picture drawn in the terminal on standard output, for a machine
// without a display: kitty, sixel or iTerm2 graphics where the terminal is
// known to have them, coloured block symbols otherwise (terminal_frames.h
// says how each picture is written).
//
// The terminal is kept as terminal programs such as less and vim keep it:
// the picture only ever goes on the alternate screen; the suspend key
// (Ctrl+Z) and SIGTSTP give the terminal back and stop the program, SIGCONT
// takes it again and draws the picture whole; every catchable signal that
// ends the program gives the terminal back first. One frame is in flight at
// a time, however far ahead the link reads (the terminal's answer to a
// status query after each says it has read it); pictures shown meanwhile
// are skipped, not queued, so the demo keeps its time on a slow link and a
// key gives the screen back within about a frame's transfer and a round
// trip. The normal end leaves the screen whole, however long the terminal
// takes to read it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "terminal/terminal_layout.h"
#include "terminal/terminal_output.h"
#include "platform/platform.h"
#include "host/pixels.h"

namespace vornikalo::platform::terminal_screen {

// Whether standard output is a terminal that moves its cursor and shows
// colours: not a file or pipe, nor a terminal that calls itself "dumb".
bool can_draw();

struct Session;

// The terminal while it shows the picture; one at a time, as there is one
// terminal.
class Terminal {
public:
    // Takes over the terminal: the alternate screen, the cursor hidden, keys
    // unechoed and unbuffered, the signals followed. Only when can_draw().
    // Returns nullptr, without taking it, and says in refused why the
    // terminal cannot show what the settings ask for (pixel pictures inside
    // a tmux that passes none through).
    static std::unique_ptr<Terminal> open(const Settings& settings, std::string& refused);

    // Gives the terminal back as it was, with the keys typed at the demo
    // discarded. The same runs at exit, should the program stop while the
    // picture is shown.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Draws the picture as large as the terminal allows at 4:3, in place: at
    // once, or, once the host waits through wait_until, while it waits (so
    // that drawing takes nothing from the demo's time). When the terminal has
    // not yet taken the last picture, this one waits in its stead.
    void show(const std::uint8_t* picture, const PixelPalette& palette);

    // True once a key has been pressed (or the terminal hung up); the
    // suspend key stops the program instead.
    bool key_waiting();

    // Waits until the deadline, writing meanwhile what the terminal has not
    // yet taken and following job control.
    void wait_until(std::chrono::steady_clock::time_point deadline);

private:
    Terminal();
    std::unique_ptr<Session> session_;
};

}  // namespace vornikalo::platform::terminal_screen

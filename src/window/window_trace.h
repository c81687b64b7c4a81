// The window's test hook. With VORNIKALO_WINDOW_TRACE=PREFIX in the
// environment the window reports what reaches the screen, for end-to-end
// tests that cannot see inside the program:
//
//   PREFIX.log   one line per event, written as it happens:
//                "present N"  present N (counted from 1) put a new picture
//                             on the screen;
//                "present N redraw"  it drew the last picture again (the
//                             window was shown, restored, resized...);
//                "unseen"     the window was minimised or hidden;
//                "seen"       it is shown again;
//                "closed"     the window was closed.
//   PREFIX.ppm   the picture of the last present, 320 x 200 in the
//                window's colours, its comment line "# present N"; written
//                before the picture is put on the screen, and replaced
//                through a rename, so it is never half written.
//
// Without the variable nothing is written and nothing is asked of the
// system per frame.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "host/pixels.h"

namespace vornikalo::platform::window_trace {

class Trace {
public:
    // Reads the environment; true when the hook is on.
    bool start();
    void stop();

    bool on() const { return log_ >= 0; }

    // The number the next present gets.
    std::uint64_t next_present() const { return presents_ + 1; }

    // Before a present: the picture as it will be shown.
    void picture(const std::uint8_t* picture, const PixelPalette& palette);
    // After it.
    void presented(bool redraw);
    void note(const char* event);

private:
    void line(const std::string& text);

    int log_ = -1;
    std::string prefix_;
    std::uint64_t presents_ = 0;
};

}  // namespace vornikalo::platform::window_trace

// One frame of a host's loop, the same in every host:
//
//   is a key waiting -> draw -> show -> end the frame
//
// The timer is read after the picture is shown, which is where the pacing
// step reads it; the host then waits the frame's delay its own way (a sleep,
// the browser's timer, a virtual clock) and decides whether another frame
// follows. A host is anything with these three operations:
//
//   bool key_waiting();
//   void show(const Picture& picture, const Palette6& palette);
//   std::uint16_t timer_ticks();
#pragma once

#include <cstdint>

#include "driver/demo.h"

namespace vornikalo::platform {

struct PlayedFrame {
    std::uint16_t counter = 0;        // the FrameCounter of the frame shown
    const Picture* picture = nullptr;  // what the screen now shows
    FrameEnd end{};
};

// The frame as the driver draws it; a test or a tool may draw it with
// watchers instead, the frame drawn being the same.
struct DrawFrame {
    const Picture& operator()(Demo& demo, const Tables& tables, bool key_waiting) const {
        return draw_frame(demo, tables, key_waiting);
    }
};

template <typename Host, typename Draw = DrawFrame>
PlayedFrame play_frame(Demo& demo, const Tables& tables, Host& host, Draw draw = {}) {
    const std::uint16_t counter = demo.driver.FrameCounter;
    const Picture& picture = draw(demo, tables, host.key_waiting());
    host.show(picture, demo.video.palette);
    return {counter, &picture, end_frame(demo, host.timer_ticks())};
}

}  // namespace vornikalo::platform

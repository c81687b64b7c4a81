/*
 * Works out the timing of a run without drawing it, and answers questions about any selection of
 * its frames. outline_run fills delays_ms with one entry for each frame from 0 to last_frame
 * inclusive, and the methods index it by frame number on that understanding.
 */
#include "capture/run_outline.h"

#include "driver/demo.h"
#include "platform/platform.h"

namespace capture {

RunOutline outline_run(std::optional<std::uint16_t> key_at) {
    RunOutline outline;
    outline.last_frame = vornikalo::last_frame(key_at);
    // The driver's pacing as end_frame runs it, on the clock of a headless
    // host: it starts at 0 and goes on by each delay.
    vornikalo::Driver driver;
    std::uint64_t clock_ms = 0;
    driver.LastTimerTick = vornikalo::platform::timer_ticks_after_ms(clock_ms);
    for (unsigned frame = 0; frame <= outline.last_frame; ++frame) {
        vornikalo::regulate_frame_delay(driver, vornikalo::platform::timer_ticks_after_ms(clock_ms));
        const auto delay = static_cast<std::uint16_t>(vornikalo::DELAY_UNIT_MS * driver.DelayUnits);
        outline.delays_ms.push_back(delay);
        // Each delay moves the clock that the next frame's delay is worked out from, so the frames
        // must be gone through in order.
        clock_ms += delay;
    }
    return outline;
}

std::size_t RunOutline::frames_in_run(const FrameSelection& frames) const {
    std::size_t count = 0;
    for (unsigned frame = 0; frame <= last_frame; ++frame) count += frames.contains(frame);
    return count;
}

std::uint64_t RunOutline::length_ms(const FrameSelection& frames) const {
    std::uint64_t total = 0;
    for (unsigned frame = 0; frame <= last_frame; ++frame)
        if (frames.contains(frame)) total += delays_ms[frame];
    return total;
}

std::uint16_t RunOutline::last_delay_ms(const FrameSelection& frames) const {
    // Tested before it is decremented, so the body sees last_frame down to 0 and the unsigned
    // counter ends the loop without wrapping inside it.
    for (unsigned frame = last_frame + 1; frame-- > 0;)
        if (frames.contains(frame) && delays_ms[frame] > 0) return delays_ms[frame];
    return 0;
}

// The time asked for includes from_ms but not to_ms. With delays of 50, 0 and 50, the time from 50
// to 100 shows frames 1 and 2: frame 0 ends just as it begins, and frame 1, which has no length,
// counts by its start.
FrameSelection RunOutline::frames_shown(std::uint64_t from_ms, std::uint64_t to_ms, bool& empty) const {
    FrameSelection shown;
    std::uint64_t start = 0;
    // The start moves on in the loop's header so that a frame skipped by continue still takes its
    // time.
    for (unsigned frame = 0; frame <= last_frame; start += delays_ms[frame], ++frame) {
        const std::uint64_t end = start + delays_ms[frame];
        const bool on_screen = delays_ms[frame] > 0 ? start < to_ms && end > from_ms : start >= from_ms && start < to_ms;
        if (!on_screen) continue;
        if (!shown.ranges.empty() && shown.ranges.back().last + 1 == frame) shown.ranges.back().last = frame;
        else shown.ranges.push_back({frame, frame});
    }
    empty = shown.ranges.empty();
    return shown;
}

std::string RunOutline::frames_text(const FrameSelection& frames) const {
    std::string text;
    // Frames 3, 5, 6 and 7 give "3,5-7"; a selection with no frame in the run gives an empty text.
    for (unsigned frame = 0; frame <= last_frame; ++frame) {
        if (!frames.contains(frame)) continue;
        unsigned last = frame;
        while (last < last_frame && frames.contains(last + 1)) ++last;
        text += (text.empty() ? "" : ",") + std::to_string(frame);
        if (last > frame) text += "-" + std::to_string(last);
        // Goes on after the range just written, whose frames would otherwise be listed again.
        frame = last;
    }
    return text;
}

std::string describe_run(std::uint64_t seed, std::optional<std::uint16_t> key_at) {
    std::string run = "vornikalo-capture --seed " + std::to_string(seed);
    // The test is for presence, so a key at 0 is written too.
    if (key_at) run += " --key-at " + std::to_string(*key_at);
    return run;
}

}  // namespace capture

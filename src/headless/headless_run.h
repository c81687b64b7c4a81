// A whole run under virtual time, played a frame at a time by its caller:
//
//   HeadlessRun run(tables, {.seed = 1, .key_at = 100, .asset_path = path});
//   if (run.stop()) ...                       the demo could not start
//   while (const RunFrame* frame = run.next())
//       ... frame->picture, frame->delay_ms ...
//
// The caller owns the loop and may stop it at any frame. A key waits in
// every frame from key_at on. The demo is started and its scene set up when
// the run is made; the frame after the last ends it (finish_demo, back to
// text mode), as does the run's end of life.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera.h"
#include "driver/demo.h"
#include "headless/headless.h"
#include "host/frame_step.h"

namespace vornikalo::platform {

struct RunSettings {
    std::optional<std::uint64_t> seed;     // without one, the wall clock
    std::optional<std::uint16_t> key_at;   // a key waits from this FrameCounter on
    std::string asset_path;                // empty: the usual search
    std::FILE* console = nullptr;          // the notice; nullptr: dropped
    std::optional<SpanPath> span_path;     // without one, the fastest here
};

// A frame once shown and ended: its delay known, the clock not yet on.
struct RunFrame {
    std::uint16_t counter = 0;
    const Picture* picture = nullptr;
    const Palette6* palette = nullptr;
    CameraState camera{};     // the view the frame was drawn from
    std::uint16_t delay_ms = 0;
    bool last = false;        // the demo ends after this frame's delay
};

class HeadlessRun {
public:
    HeadlessRun(const Tables& tables, const RunSettings& settings);
    ~HeadlessRun() { finish(); }
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // The stop start-up came to; no frames follow one.
    const std::optional<Stop>& stop() const { return stop_; }

    // The next frame, drawn by draw (the driver's own draw_frame unless a
    // watcher is wanted); nullptr once the run is over.
    template <typename Draw = DrawFrame>
    const RunFrame* next(Draw draw = {}) {
        if (over_) {
            finish();
            return nullptr;
        }
        Screen screen{*this};
        const PlayedFrame played = play_frame(*demo_, tables_, screen, draw);
        frame_ = {played.counter, played.picture, &demo_->video.palette, screen.camera,
                  played.end.delay_ms, played.end.over};
        host_.wait_ms(played.end.delay_ms);
        over_ = played.end.over;
        return &frame_;
    }

    // Whether a key waits in the frame next() draws next.
    bool key_waiting() const { return key_at_ && demo_->driver.FrameCounter >= *key_at_; }

    Demo& demo() { return *demo_; }
    const Tables& tables() const { return tables_; }
    HeadlessHost& host() { return host_; }
    std::uint64_t seed() const { return host_.seed_used(); }

    // Ends the demo now (the frame buffer released, back to text mode); no
    // frames follow.
    void finish();

private:
    // What play_frame asks of a host, from this run's key and virtual clock.
    struct Screen {
        HeadlessRun& run;
        CameraState camera{};
        bool key_waiting() const { return run.key_waiting(); }
        void show(const Picture&, const Palette6&) { camera = current_view(run.demo_->camera); }
        std::uint16_t timer_ticks() { return run.host_.timer_ticks(); }
    };

    const Tables& tables_;
    HeadlessHost host_;
    std::optional<std::uint16_t> key_at_;
    std::unique_ptr<Demo> demo_ = std::make_unique<Demo>();  // too large for the stack
    std::optional<Stop> stop_;
    RunFrame frame_{};
    bool over_ = false;
    bool finished_ = false;
};

}  // namespace vornikalo::platform

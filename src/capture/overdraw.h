// How many times each pixel of a frame is written, by whom.
//
// The fillers' writes come from their span watcher (FillWatcher): every
// pixel a span writes. The snow's and the text's are counted by drawing
// them again, from the state the frame's snow and messages steps start
// from, into a blank scratch frame: each flake on its own, and the message
// once (its glyphs never overlap). Their colours are never 0, so the pixels
// a drawing leaves not 0 are the pixels it wrote. The band, which darkens
// in place what is already drawn, is not counted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/demo.h"

namespace capture {

// A count for every pixel of the 320 x 200 picture, row after row.
struct PixelCounts {
    std::vector<std::uint16_t> counts = std::vector<std::uint16_t>(vornikalo::PICTURE_BYTES, 0);

    std::uint16_t at(int x, int y) const { return counts[static_cast<std::size_t>(y) * vornikalo::SCREEN_WIDTH + x]; }
    // One more at every pixel of frame that is not 0 (a frame buffer).
    void add_drawn(const std::uint8_t* frame);
};

// Counts every pixel the fillers write: all of a Shaded span, the written
// pixels of a masked one.
class SpanCounter final : public vornikalo::FillWatcher {
public:
    explicit SpanCounter(PixelCounts& counts) : counts_(counts) {}
    void span(const vornikalo::WatchedSpan& span) override;

private:
    PixelCounts& counts_;
};

// The snow's and the text's writes, counted from the demo as the frame's
// steps leave it (see FrameStepWatcher): count_snow after the last object's
// step (before the snow is drawn), count_text after the band's (before the
// messages are written). The demo is not changed.
class EffectCounter {
public:
    EffectCounter();
    void count_snow(const vornikalo::Demo& demo, const vornikalo::Tables& tables, PixelCounts& counts);
    void count_text(const vornikalo::Demo& demo, const vornikalo::Tables& tables, PixelCounts& counts);

private:
    std::vector<std::uint8_t> scratch_;              // a frame buffer, kept blank between uses
    std::unique_ptr<vornikalo::Snowfall> one_flake_;  // the snowfall with one flake
};

}  // namespace capture

/*
 * Adds up how often the pixels of a frame are written, in a PixelCounts the caller hands to each
 * counter. The fillers' spans are counted as they arrive; snow and text are drawn again on the
 * scratch buffer and counted from there, and the buffer is then blanked for the next drawing.
 */
#include "capture/overdraw.h"

#include <algorithm>

namespace capture {

using namespace vornikalo;

void PixelCounts::add_drawn(const std::uint8_t* frame) {
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) counts[i] += frame[i] != 0 ? 1 : 0;
}

void SpanCounter::span(const WatchedSpan& span) {
    std::uint16_t* const row = counts_.counts.data() + static_cast<std::size_t>(span.row) * SCREEN_WIDTH + span.first;
    // A null written means that the whole span was. Otherwise it is indexed from the span's first
    // pixel, as row is.
    for (int i = 0; i < span.length; ++i) row[i] += span.written == nullptr || span.written[i] != 0 ? 1 : 0;
}

EffectCounter::EffectCounter()
    : scratch_(FRAME_BUFFER_BYTES, 0), one_flake_(std::make_unique<Snowfall>()) {}

void EffectCounter::count_snow(const Demo& demo, const Tables& tables, PixelCounts& counts) {
    // Each flake drawn alone, by the frame's own call, with the generator
    // the frame starts from: a flake is drawn before any move.
    std::copy_n(&demo.snow.FlakeImage[0][0], sizeof demo.snow.FlakeImage, &one_flake_->FlakeImage[0][0]);
    for (int i = 1; i <= demo.snow.snow_count; ++i) {
        one_flake_->SnowFlakes[1] = demo.snow.SnowFlakes[i];
        one_flake_->snow_count = 1;
        Pcg32 random = demo.random;
        snow_update(*one_flake_, random, current_view(demo.camera), demo.raster.projection, tables,
                    scratch_.data());
        counts.add_drawn(scratch_.data());
        // Without this, a flake would be counted again with the next one. Two flakes on one pixel
        // add 2 to it, where a single drawing of both would add 1.
        std::fill(scratch_.begin(), scratch_.end(), std::uint8_t{0});
    }
}

void EffectCounter::count_text(const Demo& demo, const Tables& tables, PixelCounts& counts) {
    Messages messages = demo.messages;
    messages_update(messages, {scratch_.data(), tables, demo.images});
    counts.add_drawn(scratch_.data());
    std::fill(scratch_.begin(), scratch_.end(), std::uint8_t{0});
}

}  // namespace capture

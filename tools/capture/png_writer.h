// 8-bit palette PNG files, written whole or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "capture/picture_scale.h"
#include "capture/recording.h"
#include "platform/vga_palette.h"

namespace capture {

// Writes width x height palette indices with the palette scaled to 8 bits.
// The file appears under its name only when complete. Returns false and sets
// error on failure.
bool write_palette_png(const std::string& path, const std::uint8_t* indices, int width,
                       int height, const vornikalo::platform::Palette6& palette,
                       std::string& error);

// Every recorded frame as DIR/frame_NNN.png (NNN the frame's counter), each
// file complete on its own.
class PngSequence : public FrameSink {
public:
    PngSequence(std::string dir, PixelScale scale);
    bool add(const RecordedFrame& frame, std::string& error) override;
    bool finish(std::string& error) override;

private:
    std::string file_name(std::uint16_t counter) const;
    std::string dir_;
    Enlarger enlarger_;
};

}  // namespace capture

// 8-bit palette PNG files, written whole or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/picture_scale.h"
#include "capture/output.h"
#include "video/vga_palette.h"

namespace capture {

// Writes width x height palette indices with the palette scaled to 8 bits.
// The file appears under its name only when complete. Returns false and sets
// error on failure.
bool write_palette_png(const std::string& path, const std::uint8_t* indices, int width,
                       int height, const vornikalo::Palette6& palette,
                       std::string& error);

// Makes the folder dir unless it is there; false with error when it cannot
// be made or a file of that name is in the way. made: whether it was made.
bool make_folder(const std::string& dir, bool& made, std::string& error);

// Every recorded frame as DIR/frame_NNN.png (NNN the frame's counter), each
// file complete on its own. The folder is made when it is not there.
// Abandoned, it removes the pictures it wrote and the folder it made.
class PngSequence final : public Output {
public:
    PngSequence(std::string dir, PixelScale scale, std::optional<Crop> crop = std::nullopt);

    Frames frames() const override { return Frames::chosen; }
    bool writes_file() const override { return true; }
    bool start(std::string& error) override;
    bool frame(const RecordedFrame& frame, std::string& error) override;
    bool finish(std::string& error) override;
    void abandon() override;

private:
    std::string file_name(std::uint16_t counter) const;
    std::string dir_;
    Enlarger enlarger_;
    bool made_folder_ = false;
    std::vector<std::string> written_;
};

}  // namespace capture

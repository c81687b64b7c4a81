// 8-bit palette PNG files, written whole or not at all.
//
// Compressed at zlib's level 2 rather than its default 6: a whole run's
// pictures are written about three times as fast for files about a quarter
// larger (bench/RESULTS.md). Palette pictures take no row filter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/output.h"
#include "capture/output_file.h"
#include "capture/picture_scale.h"
#include "video/vga_palette.h"

namespace capture {

// Writes width x height palette indices with the palette scaled to 8 bits,
// and a comment (a tEXt chunk "Comment", with "Software" naming the tool)
// unless it is empty. The file appears under its name only when complete.
// Returns false and sets error on failure.
bool write_palette_png(const std::string& path, const std::uint8_t* indices, int width,
                       int height, const vornikalo::Palette6& palette,
                       std::string& error, std::string_view comment = {});

// Makes the folder dir unless it is there; false with error when it cannot
// be made or a file of that name is in the way. made: whether it was made.
bool make_folder(const std::string& dir, bool& made, std::string& error);

// Every recorded frame as DIR/frame_NNN.png (NNN the frame's counter), its
// comment "RUN, frame NNN". The pictures are written aside and put into DIR
// (made when it is not there) only when the recording is complete, in place
// of the earlier frame_NNN.png there (FileSeries); abandoned or interrupted,
// it leaves DIR as it was.
class PngSequence final : public Output {
public:
    // run: what made the pictures ("vornikalo-capture --seed 1"); crop: the
    // part of each frame written.
    PngSequence(std::string dir, PixelScale scale, std::string run,
                std::optional<Crop> crop = std::nullopt);

    Frames frames() const override { return Frames::chosen; }
    bool writes_file() const override { return true; }
    bool start(std::string& error) override;
    bool frame(const RecordedFrame& frame, std::string& error) override;
    bool finish(std::string& error) override;
    void abandon() override;

private:
    std::string dir_;
    Enlarger enlarger_;
    std::string run_;
    std::unique_ptr<FileSeries> pictures_;
};

}  // namespace capture

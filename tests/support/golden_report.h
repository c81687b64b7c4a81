// What a whole-run comparison with the golden frames reports when a frame
// differs: the frame as the demo drew it, a picture of the pixels that
// differ from the golden frame, and the first of them with its two colours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "video/video.h"

namespace vornikalo::testing {

// Writes out_dir/frame_NNN.png (the drawn frame, in the demo's palette) and,
// where golden_dir holds frame_NNN.png, out_dir/frame_NNN-differs.png (the
// differing pixels in magenta, the others black). Returns the lines that say
// so and name the first differing pixel.
std::string report_differing_frame(const std::filesystem::path& out_dir,
                                   const std::filesystem::path& golden_dir, std::uint16_t frame,
                                   const Picture& drawn, const Palette6& palette);

}  // namespace vornikalo::testing

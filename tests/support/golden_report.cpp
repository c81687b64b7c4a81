/*
 * Describes one frame that differs from the golden run, as text plus up to two PNG files. The
 * drawn frame is written first, before a golden picture is looked for. The golden file is then
 * read back and compared index by index, and the report string grows until one of three returns
 * hands it over.
 */
#include "support/golden_report.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "capture/png_writer.h"
#include "support/png_reader.h"

namespace vornikalo::testing {

namespace fs = std::filesystem;

namespace {

// Pads to at least three digits: frame 7 with "-differs" gives frame_007-differs.png, and larger
// numbers just lengthen the name.
std::string frame_file(std::uint16_t frame, const char* suffix) {
    char name[40];
    std::snprintf(name, sizeof name, "frame_%03u%s.png", static_cast<unsigned>(frame), suffix);
    return name;
}

std::string colour_text(unsigned index, unsigned red, unsigned green, unsigned blue) {
    char text[64];
    std::snprintf(text, sizeof text, "colour %u (#%02x%02x%02x)", index, red, green, blue);
    return text;
}

}  // namespace

std::string report_differing_frame(const fs::path& out_dir, const fs::path& golden_dir,
                                   std::uint16_t frame, const Picture& drawn,
                                   const Palette6& palette) {
    // A folder that cannot be made shows up below, as the picture writer's error text in the
    // report.
    std::error_code ignored;
    fs::create_directories(out_dir, ignored);
    std::string report = "frame " + std::to_string(frame) + " differs from the golden run\n";
    std::string error;
    const fs::path drawn_path = out_dir / frame_file(frame, "");
    if (capture::write_palette_png(drawn_path.string(), drawn.data(), SCREEN_WIDTH, SCREEN_HEIGHT, palette, error))
        report += "  as drawn: " + drawn_path.string() + "\n";
    else
        report += "  (" + error + ")\n";

    const fs::path golden_path = golden_dir / frame_file(frame, "");
    const PngPicture golden = read_png(golden_path);
    // An index can reach 255, whose blue sits at 3 * 255 + 2 = 767, so a shorter palette is turned
    // away before the lookups below.
    if (!golden.read || golden.indices.size() != PICTURE_BYTES || golden.palette_rgb.size() < 3 * 256)
        return report + "  no golden picture of it to compare: " + golden_path.string() + "\n";

    const std::array<Rgb8, 256> colours = palette_rgb8(palette);
    std::vector<std::uint8_t> differs(PICTURE_BYTES, 0);
    // PICTURE_BYTES is one past the last index, so in first it means none found yet.
    std::size_t first = PICTURE_BYTES, count = 0;
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) {
        if (golden.indices[i] == drawn[i]) continue;
        differs[i] = 1;
        if (first == PICTURE_BYTES) first = i;
        ++count;
    }
    // Only indices were compared, so a frame whose palette alone differs ends here.
    if (count == 0) return report + "  its pixels equal the golden picture " + golden_path.string() + "\n";

    Palette6 marks{};
    // Components have six bits, so 63 is full strength; entry 0 stays black.
    marks[1] = {63, 0, 63};
    const fs::path differs_path = out_dir / frame_file(frame, "-differs");
    if (capture::write_palette_png(differs_path.string(), differs.data(), SCREEN_WIDTH, SCREEN_HEIGHT, marks, error))
        report += "  " + std::to_string(count) + " pixels differ, shown in " + differs_path.string() + "\n";
    const unsigned g = golden.indices[first], d = drawn[first];
    // Pixels lie row by row: with a width of 320, index 1000 is x 40, y 3.
    report += "  first at x " + std::to_string(first % SCREEN_WIDTH) + ", y " +
              std::to_string(first / SCREEN_WIDTH) + ": golden " +
              colour_text(g, golden.palette_rgb[3 * g], golden.palette_rgb[3 * g + 1],
                          golden.palette_rgb[3 * g + 2]) +
              ", drawn " + colour_text(d, colours[d].red, colours[d].green, colours[d].blue) + "\n";
    return report;
}

}  // namespace vornikalo::testing

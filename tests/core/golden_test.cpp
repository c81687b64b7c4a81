// Whole runs against the frames and delays of an independent implementation
// on its synthetic asset file, in this process. The first frame that
// differs is written out with a picture of the pixels that differ
// (golden_report.h), so a failure shows where to look.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "headless/headless_run.h"
#include "host/picture_crc.h"
#include "support/golden_report.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace vornikalo::testing {
namespace {

namespace fs = std::filesystem;

const fs::path DATA = VORNIKALO_TEST_DATA;
const fs::path OUTPUT = VORNIKALO_TEST_OUTPUT;

// One line of a golden file: a word that is skipped, the frame number, the picture's CRC in
// hexadecimal and the delay after the frame.
struct FrameLine {
    unsigned frame;
    std::uint32_t crc;
    unsigned delay_ms;
};

std::vector<FrameLine> read_frame_lines(const fs::path& path) {
    std::vector<FrameLine> lines;
    std::ifstream in(path);
    std::string word, crc;
    FrameLine line{};
    // Reading ends at the end of the file or at the first line that does not fit. A file that
    // cannot be opened gives no lines, which the caller must check.
    while (in >> word >> line.frame >> crc >> line.delay_ms)
        lines.push_back({line.frame, static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16)), line.delay_ms});
    return lines;
}


// The name labels the failure output and is also the folder the report is written to; an empty
// key_at means that no key is pressed.
struct GoldenCase {
    const char* name;
    std::uint64_t seed;
    std::optional<std::uint16_t> key_at;
    const char* frames_file;
};

TEST(GoldenRunTest, EveryFrameAndDelayEqualsTheGoldenRun) {
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    const GoldenCase cases[] = {
        {"seed1", 1, std::nullopt, "seed1.crc"},
        {"seed1-key100", 1, 100, "seed1-key100.crc"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FrameLine> golden = read_frame_lines(DATA / c.frames_file);
        ASSERT_FALSE(golden.empty()) << "no frames in " << c.frames_file;
        platform::HeadlessRun run(*tables, run_settings(c.seed, c.key_at, (DATA / "test-zizido.1").string()));
        // A stop already set here means that the demo did not start.
        ASSERT_FALSE(run.stop());
        std::size_t shown = 0;
        for (; const platform::RunFrame* frame = run.next(); ++shown) {
            // This must come before golden[shown] is read, and must end the test, or a longer run
            // would read past the vector.
            ASSERT_LT(shown, golden.size()) << "the run goes on past the golden run's last frame";
            const FrameLine& expected = golden[shown];
            // The numbers are compared before the pictures, so that a skipped frame is not
            // reported as a wrong picture.
            ASSERT_EQ(frame->counter, expected.frame);
            // FAIL leaves the test function, so only the first differing frame is reported and
            // later cases do not run.
            if (platform::picture_crc(*frame->picture) != expected.crc)
                FAIL() << report_differing_frame(OUTPUT / c.name, DATA / "seed1-frames", frame->counter,
                                                 *frame->picture, *frame->palette);
            ASSERT_EQ(frame->delay_ms, expected.delay_ms) << "the delay after frame " << frame->counter;
        }
        // The loop also ends when the run stops early, so the counts must be compared.
        EXPECT_EQ(shown, golden.size()) << "the run ends before the golden run's last frame";
    }
}

// The report itself, on a frame that differs on purpose.
TEST(GoldenReportTest, NamesTheFirstDifferingPixelAndWritesBothPictures) {
    const fs::path out = OUTPUT / "report-test";
    // Pictures left by an earlier run could otherwise be read back below as if this one had
    // written them.
    fs::remove_all(out);
    const PngPicture golden = read_png(DATA / "seed1-frames" / "frame_000.png");
    // Also catches a picture that was not read, before its bytes are copied into the fixed-size
    // array.
    ASSERT_EQ(golden.indices.size(), PICTURE_BYTES);
    Picture drawn{};
    std::copy(golden.indices.begin(), golden.indices.end(), drawn.begin());
    // A pixel's index is y * SCREEN_WIDTH + x, so this is x 7, y 3. It comes before the one in row
    // 150 and must be the one named as first.
    drawn[3 * SCREEN_WIDTH + 7] = 33;    // black in the snow's ramp
    drawn[150 * SCREEN_WIDTH + 9] = 40;  // white
    Palette6 palette = vga_default_palette();
    palette[33] = {0, 0, 0};
    // Palette parts run from 0 to 63, so this is full white.
    palette[40] = {63, 63, 63};
    const std::string report = report_differing_frame(out, DATA / "seed1-frames", 0, drawn, palette);
    EXPECT_NE(report.find("2 pixels differ"), std::string::npos) << report;
    EXPECT_NE(report.find("first at x 7, y 3"), std::string::npos) << report;
    EXPECT_NE(report.find("drawn colour 33 (#000000)"), std::string::npos) << report;
    const PngPicture written = read_png(out / "frame_000.png");
    ASSERT_TRUE(written.read);
    // The picture is written with its colour numbers, not just its visible colours, so it can be
    // compared byte for byte.
    EXPECT_TRUE(std::equal(written.indices.begin(), written.indices.end(), drawn.begin()));
    const PngPicture marks = read_png(out / "frame_000-differs.png");
    ASSERT_EQ(marks.indices.size(), PICTURE_BYTES);
    // In the second picture a 1 marks a pixel that differs, so exactly the two changed above are
    // set.
    EXPECT_EQ(std::count(marks.indices.begin(), marks.indices.end(), 1), 2);
    EXPECT_EQ(marks.indices[150 * SCREEN_WIDTH + 9], 1);
}

}  // namespace
}  // namespace vornikalo::testing

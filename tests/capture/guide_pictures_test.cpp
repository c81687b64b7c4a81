// The pictures people look at: the guide's, which the project makes itself
// and which must not go stale, and --dump-assets', which must show the
// images the way round and whole, as the frames show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "headless/headless_run.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string SHIPPED_ASSETS = VORNIKALO_ASSET_FILE;

std::vector<std::string> png_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- The guide's pictures -----------------------------------------------------------

class GuidePicturesTest : public ScratchTest {};

// The guide's pictures and the metainfo's screenshots, each made by its
// script. Palette indices and colours are compared, not the files' bytes,
// which another version of the PNG library may compress differently.
TEST_F(GuidePicturesTest, TheCommittedPicturesAreWhatTheScriptMakesNow) {
    struct Pictures {
        const char* script;
        const char* committed;
        std::size_t at_least;
    };
    const Pictures sets[] = {
        {VORNIKALO_GUIDE_SCRIPT, VORNIKALO_GUIDE_PICTURES, 15},
        {VORNIKALO_SCREENSHOT_SCRIPT, VORNIKALO_SCREENSHOTS, 2},
    };
    for (const Pictures& set : sets) {
        SCOPED_TRACE(set.script);
        const fs::path committed = set.committed;
        const fs::path made = dir_ / fs::path(set.committed).filename();
        const ProgramResult r = run_program({"/bin/bash", set.script, CAPTURE, made.string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> names = png_names(made);
        ASSERT_GE(names.size(), set.at_least);
        EXPECT_EQ(png_names(committed), names) << "run " << set.script << " and commit its pictures";
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const PngPicture now = read_png(made / name);
            const PngPicture then = read_png(committed / name);
            ASSERT_TRUE(now.read);
            ASSERT_TRUE(then.read) << "not committed";
            EXPECT_EQ(then.width, now.width);
            EXPECT_EQ(then.height, now.height);
            EXPECT_TRUE(then.indices == now.indices) << "the picture's pixels have changed: run " << set.script;
            EXPECT_EQ(then.palette_rgb, now.palette_rgb);
        }
    }
}

// ---- --dump-assets --------------------------------------------------------------------

// A picture enlarged by whole blocks, read back at one pixel a block (its
// top left one).
struct Blocks {
    PngPicture png;
    int block_w, block_h;
    int width() const { return static_cast<int>(png.width) / block_w; }
    int height() const { return static_cast<int>(png.height) / block_h; }
    std::uint8_t at(int x, int y) const {
        return png.indices[static_cast<std::size_t>(y) * block_h * png.width + static_cast<std::size_t>(x) * block_w];
    }
};

class DumpedImagesTest : public ScratchTest {
protected:
    // The pictures of --dump-assets for the asset file, and the demo started
    // on it with seed 1.
    void dump(const std::string& assets) {
        const ProgramResult r = run_program({CAPTURE, "--assets", assets, "--dump-assets", (dir_ / "images").string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        run_.emplace(*tables_, testing::run_settings(1, std::nullopt, assets));
        ASSERT_FALSE(run_->stop());
    }

    Blocks read(const std::string& name, int block_w, int block_h) const {
        Blocks b{read_png(dir_ / "images" / name), block_w, block_h};
        EXPECT_TRUE(b.png.read) << name;
        return b;
    }

    // Plays the demo, handing on_frame each frame's picture once drawn and
    // the messages as that frame's messages step found them.
    template <typename OnFrame>
    void play(OnFrame on_frame) {
        Messages messages;
        const auto draw = [&](Demo& demo, const Tables& tables, bool key) -> const Picture& {
            messages = demo.messages;
            return draw_frame(demo, tables, key);
        };
        while (const platform::RunFrame* frame = run_->next(draw)) on_frame(*frame->picture, messages);
    }

    std::unique_ptr<const Tables> tables_ = build_lookup_tables();
    std::optional<platform::HeadlessRun> run_;
};

// The lit pixels of a picture: how many, their bounding box, and how far
// their middle lies right of the middle of the box, in columns.
struct Lit {
    long count = 0;
    int left, right = -1, top, bottom = -1;
    double lean_right = 0;
};

template <typename IsLit>
Lit lit_pixels(int width, int height, IsLit is_lit) {
    Lit lit{0, width, -1, height, -1, 0};
    long sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (is_lit(x, y)) {
                ++lit.count;
                sum += x;
                lit.left = std::min(lit.left, x);
                lit.right = std::max(lit.right, x);
                lit.top = std::min(lit.top, y);
                lit.bottom = std::max(lit.bottom, y);
            }
    if (lit.count > 0) lit.lean_right = static_cast<double>(sum) / lit.count - (lit.left + lit.right) / 2.0;
    return lit;
}

// The moon, on the shipped asset file: the picture is the texture mirrored
// left to right, and it leans the way the moon leans in every frame that
// shows it.
TEST_F(DumpedImagesTest, TheMoonIsTheWayRoundTheFramesShowIt) {
    dump(SHIPPED_ASSETS);
    const Blocks moon = read("plane_texture.png", 10, 8);
    ASSERT_EQ(moon.width(), PLANE_TEXTURE_WIDTH);
    ASSERT_EQ(moon.height(), PLANE_TEXTURE_ROWS);
    constexpr std::uint8_t LIT = 1;
    for (int v = 0; v < PLANE_TEXTURE_ROWS; ++v)
        for (int x = 0; x < PLANE_TEXTURE_WIDTH; ++x) {
            const bool texel_lit = run_->demo().images.PlaneTexture[v * PLANE_TEXTURE_WIDTH + (PLANE_TEXTURE_WIDTH - 1 - x)] ==
                                   PLANE_MASK_VALUE;
            ASSERT_EQ(moon.at(x, v) == LIT, texel_lit) << x << ", " << v;
        }
    const double picture_lean =
        lit_pixels(moon.width(), moon.height(), [&](int x, int y) { return moon.at(x, y) == LIT; }).lean_right;
    ASSERT_GT(std::abs(picture_lean), 1.0) << "a crescent leans to one side";

    int frames_with_moon = 0;
    play([&](const Picture& picture, const Messages&) {
        const Lit moon_in_frame = lit_pixels(SCREEN_WIDTH, SCREEN_HEIGHT, [&](int x, int y) {
            return picture[static_cast<std::size_t>(y) * SCREEN_WIDTH + x] == PLANE_COLOUR;
        });
        // Only a moon seen whole can tell: none cut at the screen's edges.
        if (moon_in_frame.count < 40 || moon_in_frame.left <= 1 || moon_in_frame.right >= SCREEN_WIDTH - 1 ||
            moon_in_frame.top <= 1 || moon_in_frame.bottom >= SCREEN_HEIGHT - 1)
            return;
        ++frames_with_moon;
        EXPECT_GT(moon_in_frame.lean_right * picture_lean, 0) << "frame " << run_->demo().driver.FrameCounter;
    });
    EXPECT_GT(frames_with_moon, 100);
}

// Each message on its line is, column for column, the text of every frame
// that shows it, wherever it has scrolled to.
TEST_F(DumpedImagesTest, EachMessageIsWholeOnItsLine) {
    dump(TEST_ASSETS);
    const Blocks lines = read("messages.png", 2, 2);
    constexpr int LINE_ROWS = GLYPH_SCREEN_ROWS + 4, TOP = 2, LEFT = 7;
    ASSERT_EQ(lines.height(), MESSAGE_COUNT * (LINE_ROWS + 1) - 1);
    EXPECT_GT(lines.width(), SCREEN_WIDTH) << "the longest message is wider than the screen";

    const auto line_ink = [&](int m, int column, int row) {
        return column >= 0 && column < lines.width() && lines.at(column, (m - 1) * (LINE_ROWS + 1) + TOP + row) == TEXT_COLOUR;
    };
    int shown[MESSAGE_COUNT + 1] = {};
    play([&](const Picture& picture, const Messages& before) {
        const int m = before.message_index;
        if (m > MESSAGE_COUNT) return;
        long differing = 0;
        for (int row = 0; row < GLYPH_SCREEN_ROWS; ++row)
            for (int x = 1; x < SCREEN_WIDTH; ++x) {
                const bool ink = picture[static_cast<std::size_t>(MESSAGE_ROW + row) * SCREEN_WIDTH + x] == TEXT_COLOUR;
                differing += ink != line_ink(m, x - before.message_x + LEFT, row);
            }
        EXPECT_EQ(differing, 0) << "message " << m << " at column " << before.message_x;
        ++shown[m];
    });
    for (int m = 1; m <= MESSAGE_COUNT; ++m) EXPECT_GT(shown[m], 10) << "message " << m;
}

}  // namespace
}  // namespace vornikalo

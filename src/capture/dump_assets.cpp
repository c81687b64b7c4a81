#include "capture/dump_assets.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture/canvas.h"
#include "effects/messages.h"
#include "video/assets.h"
#include "video/video.h"

namespace capture {

namespace {

using namespace vornikalo;

constexpr int MASK_SCALE = 8;
constexpr int FONT_SCALE = 2;
constexpr int TEXT_SCALE = 2;

// The moon's texels as the shape shows them: 70 x 50 units for 32 x 29
// texels, about 1.27 times as wide as tall.
constexpr int MOON_TEXEL_WIDTH = 10;
constexpr int MOON_TEXEL_HEIGHT = 8;

// A texture enlarged texel by texel to blocks of block_w x block_h, with a
// faint line between texels. colour_of gives the colour index of the texel
// each block shows.
template <typename ColourOf>
Canvas texture_picture(int width, int rows, int block_w, int block_h, ColourOf colour_of) {
    constexpr std::uint8_t GRID = 15;
    Canvas picture(width * block_w, rows * block_h);
    for (int v = 0; v < rows; ++v)
        for (int u = 0; u < width; ++u) {
            const int x = u * block_w, y = v * block_h;
            picture.fill(x, y, block_w, block_h, colour_of(u, v));
            picture.fill(x, y + block_h - 1, block_w, 1, GRID);
            picture.fill(x + block_w - 1, y, 1, block_h, GRID);
        }
    return picture;
}

// The shape "taso" is seen only from behind, once the camera has turned
// about: the frames show its texture mirrored left to right (see
// assets/plane_texture.txt), and so does this picture.
bool dump_plane_texture(const Images& images, const std::string& dir, std::string& error) {
    Palette6 palette{};
    palette[1] = {63, 63, 21};  // the shape's colour
    palette[2] = {14, 14, 20};  // a value other than 0 that is not lit either
    palette[15] = {6, 6, 8};
    const Canvas picture = texture_picture(
        PLANE_TEXTURE_WIDTH, PLANE_TEXTURE_ROWS, MOON_TEXEL_WIDTH, MOON_TEXEL_HEIGHT, [&](int column, int v) {
            const int u = PLANE_TEXTURE_WIDTH - 1 - column;
            const std::uint8_t texel = images.PlaneTexture[v * PLANE_TEXTURE_WIDTH + u];
            return std::uint8_t(texel == PLANE_MASK_VALUE ? 1 : texel != 0 ? 2 : 0);
        });
    return write_canvas(dir + "/plane_texture.png", picture, palette, error);
}

bool dump_branch_mask(const Images& images, const std::string& dir, std::string& error) {
    // The faces map texels (0, 0), (0, 39) and (63, 0) onto each triangle's
    // corners, so only the texels on or above that diagonal are ever shown;
    // the rest is drawn dim.
    Palette6 palette{};
    palette[1] = {0, 63, 0};
    palette[2] = {0, 22, 0};
    palette[3] = {10, 10, 10};
    palette[15] = {6, 8, 6};
    constexpr int ROWS = BRANCH_MASK_BYTES / BRANCH_MASK_WIDTH;
    const Canvas picture = texture_picture(BRANCH_MASK_WIDTH, ROWS, MASK_SCALE, MASK_SCALE, [&](int u, int v) {
        const bool drawn = images.BranchMask[v * BRANCH_MASK_WIDTH + u] == BRANCH_MASK_VALUE;
        const bool shown = u * 39 + v * 63 <= 63 * 39;
        return std::uint8_t(shown ? (drawn ? 1 : 0) : (drawn ? 2 : 3));
    });
    return write_canvas(dir + "/branch_mask.png", picture, palette, error);
}

bool dump_font(const Demo& demo, const std::string& dir, std::string& error) {
    enum : std::uint8_t { INSIDE = 0, INK = 1, OUTSIDE = 2, EDGE_ODD = 3, EDGE_EVEN = 4 };
    Palette6 palette{};
    palette[INSIDE] = {63, 63, 63};
    palette[INK] = {0, 0, 0};
    palette[OUTSIDE] = {50, 50, 52};
    palette[EDGE_ODD] = {63, 10, 10};
    palette[EDGE_EVEN] = {10, 20, 63};
    constexpr int ROWS = FONT_IMAGE_ROWS - 1;  // row 96 is only partly decoded
    Canvas picture(FONT_MASK_STRIDE * FONT_SCALE, ROWS * FONT_SCALE);
    std::vector<bool> inside(static_cast<std::size_t>(FONT_MASK_STRIDE) * ROWS);
    for (int g = 1; g <= GLYPH_COUNT; ++g) {
        const GlyphRect& r = demo.messages.GlyphTable[g];
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) inside[static_cast<std::size_t>(y) * FONT_MASK_STRIDE + x] = true;
    }
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < FONT_MASK_STRIDE; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * FONT_MASK_STRIDE + x;
            picture.fill_block(x, y, FONT_SCALE, demo.images.FontMask[i] ? INK : inside[i] ? INSIDE : OUTSIDE);
        }
    // Outlines on the rectangles' outermost half-pixels, never over ink;
    // neighbours alternate in colour, so rectangles that touch stay apart.
    for (int g = 1; g <= GLYPH_COUNT; ++g) {
        const GlyphRect& r = demo.messages.GlyphTable[g];
        const std::uint8_t edge = g % 2 ? EDGE_ODD : EDGE_EVEN;
        const auto mark = [&](int x, int y) {
            if (picture.at(x, y) != INK) picture.at(x, y) = edge;
        };
        const int x0 = r.left * FONT_SCALE, x1 = r.right * FONT_SCALE - 1;
        const int y0 = r.top * FONT_SCALE, y1 = r.bottom * FONT_SCALE - 1;
        for (int x = x0; x <= x1; ++x) {
            mark(x, y0);
            mark(x, y1);
        }
        for (int y = y0; y <= y1; ++y) {
            mark(x0, y);
            mark(x1, y);
        }
    }
    return write_canvas(dir + "/font.png", picture, palette, error);
}

// Each message whole on a line of its own, as the demo shows it while it
// scrolls by: drawn by draw_text into the frame buffer, strip after strip
// (each strip the screen's columns 1..319 further on, the ones drawn), and
// the strips laid side by side. Only the text's rows are kept.
bool dump_messages(Demo& demo, const Tables& tables, const std::string& dir, std::string& error) {
    constexpr int TOP = 2;                          // the text's first row in a line
    constexpr int LINE_ROWS = GLYPH_SCREEN_ROWS + 2 * TOP;
    constexpr int STEP = SCREEN_WIDTH - 1;          // column 0 is never written
    constexpr int LEFT = 8;                         // the first glyph's column in the first strip
    constexpr std::uint8_t SEPARATOR = 36;          // a grey of the snow's ramp
    setup_demo_scene(demo);
    std::uint8_t* const frame = demo.video.FrameBuffer.data();
    const TextTarget target{frame, tables, demo.images};
    std::vector<std::vector<std::uint8_t>> lines[MESSAGE_COUNT + 1];  // each message's rows
    int width = 0;
    for (int m = 1; m <= MESSAGE_COUNT; ++m) {
        std::vector<std::vector<std::uint8_t>>& rows = lines[m];
        rows.resize(LINE_ROWS);
        for (int strip = 0;; ++strip) {
            clear_frame_buffer(demo.video);
            draw_text(demo.messages, target, MessageList[m], static_cast<std::int16_t>(LEFT - strip * STEP), TOP);
            std::uint8_t* const end = frame + LINE_ROWS * SCREEN_WIDTH;
            if (strip > 0 && std::all_of(frame, end, [](std::uint8_t p) { return p == 0; })) break;
            for (int y = 0; y < LINE_ROWS; ++y) {
                const std::uint8_t* row = frame + y * SCREEN_WIDTH;
                rows[y].insert(rows[y].end(), row + 1, row + SCREEN_WIDTH);
            }
        }
        // As wide as the ink and the same margin on the right as on the left.
        int inked = 0;
        for (const auto& row : rows)
            for (int x = 0; x < static_cast<int>(row.size()); ++x)
                if (row[x] != 0) inked = std::max(inked, x + 1);
        width = std::max(width, inked + LEFT - 1);
    }
    clear_frame_buffer(demo.video);

    Canvas picture(width, MESSAGE_COUNT * LINE_ROWS + MESSAGE_COUNT - 1);
    for (int m = 1; m <= MESSAGE_COUNT; ++m) {
        const int top = (m - 1) * (LINE_ROWS + 1);
        for (int y = 0; y < LINE_ROWS; ++y)
            for (int x = 0; x < width && x < static_cast<int>(lines[m][y].size()); ++x)
                picture.at(x, top + y) = lines[m][y][x];
        if (m < MESSAGE_COUNT) picture.fill(0, top + LINE_ROWS, width, 1, SEPARATOR);
    }
    return write_canvas(dir + "/messages.png", picture.enlarged(TEXT_SCALE, TEXT_SCALE), demo.video.palette, error);
}

}  // namespace

bool dump_assets(Demo& demo, const Tables& tables, const std::string& dir, std::string& error) {
    return dump_plane_texture(demo.images, dir, error) && dump_branch_mask(demo.images, dir, error) &&
           dump_font(demo, dir, error) && dump_messages(demo, tables, dir, error);
}

}  // namespace capture

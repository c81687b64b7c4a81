#include "capture/dump_assets.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture/png_writer.h"
#include "effects/messages.h"
#include "video/assets.h"
#include "video/video.h"

namespace capture {

namespace {

using namespace vornikalo;

constexpr int MASK_SCALE = 8;
constexpr int FONT_SCALE = 2;
constexpr int TEXT_SCALE = 2;

// A palette picture being drawn, one byte per pixel.
struct Picture {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    void fill_block(int x, int y, int scale, std::uint8_t colour) {
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) at(x * scale + dx, y * scale + dy) = colour;
    }
};

bool write(const std::string& path, const Picture& picture, const Palette6& palette,
           std::string& error) {
    return write_palette_png(path, picture.pixels.data(), picture.width, picture.height, palette,
                             error);
}

// A texture enlarged texel by texel, with a faint line between texels.
// colour_of gives each texel's colour index.
template <typename ColourOf>
Picture texture_picture(int width, int rows, ColourOf colour_of) {
    constexpr std::uint8_t GRID = 15;
    Picture picture(width * MASK_SCALE, rows * MASK_SCALE);
    for (int v = 0; v < rows; ++v)
        for (int u = 0; u < width; ++u) {
            picture.fill_block(u, v, MASK_SCALE, colour_of(u, v));
            for (int i = 0; i < MASK_SCALE; ++i) {
                picture.at(u * MASK_SCALE + i, v * MASK_SCALE + MASK_SCALE - 1) = GRID;
                picture.at(u * MASK_SCALE + MASK_SCALE - 1, v * MASK_SCALE + i) = GRID;
            }
        }
    return picture;
}

bool dump_plane_texture(const Images& images, const std::string& dir, std::string& error) {
    Palette6 palette{};
    palette[1] = {63, 63, 21};  // the shape's colour
    palette[2] = {14, 14, 20};  // a value other than 0 that is not lit either
    palette[15] = {6, 6, 8};
    const Picture picture = texture_picture(PLANE_TEXTURE_WIDTH, PLANE_TEXTURE_ROWS, [&](int u, int v) {
        const std::uint8_t texel = images.PlaneTexture[v * PLANE_TEXTURE_WIDTH + u];
        return std::uint8_t(texel == PLANE_MASK_VALUE ? 1 : texel != 0 ? 2 : 0);
    });
    return write(dir + "/plane_texture.png", picture, palette, error);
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
    const Picture picture = texture_picture(BRANCH_MASK_WIDTH, ROWS, [&](int u, int v) {
        const bool drawn = images.BranchMask[v * BRANCH_MASK_WIDTH + u] == BRANCH_MASK_VALUE;
        const bool shown = u * 39 + v * 63 <= 63 * 39;
        return std::uint8_t(shown ? (drawn ? 1 : 0) : (drawn ? 2 : 3));
    });
    return write(dir + "/branch_mask.png", picture, palette, error);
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
    Picture picture(FONT_MASK_STRIDE * FONT_SCALE, ROWS * FONT_SCALE);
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
    return write(dir + "/font.png", picture, palette, error);
}

// Each message drawn by draw_text into the frame buffer, strip after strip of
// the screen's width until all of it has been shown, with the demo's palette.
bool dump_messages(Demo& demo, const Tables& tables, const std::string& dir, std::string& error) {
    constexpr int TOP = 2;                          // the text's first row in a strip
    constexpr int STRIP_ROWS = GLYPH_SCREEN_ROWS + 2 * TOP;
    constexpr int STEP = SCREEN_WIDTH - 1;          // column 0 is never written
    constexpr std::uint8_t SEPARATOR = 36;          // a grey of the snow's ramp
    setup_demo_scene(demo);
    std::uint8_t* const frame = demo.video.FrameBuffer.data();
    const TextTarget target{frame, tables, demo.images};
    std::vector<std::uint8_t> rows;
    for (int m = 1; m <= MESSAGE_COUNT; ++m) {
        for (int strip = 0;; ++strip) {
            clear_frame_buffer(demo.video);
            draw_text(demo.messages, target, MessageList[m], static_cast<std::int16_t>(8 - strip * STEP), TOP);
            const std::uint8_t* first = frame;
            const std::uint8_t* last = frame + STRIP_ROWS * SCREEN_WIDTH;
            if (strip > 0 && std::all_of(first, last, [](std::uint8_t p) { return p == 0; })) break;
            rows.insert(rows.end(), first, last);
        }
        if (m < MESSAGE_COUNT) rows.insert(rows.end(), SCREEN_WIDTH, SEPARATOR);
    }
    clear_frame_buffer(demo.video);
    const int height = static_cast<int>(rows.size() / SCREEN_WIDTH);
    Picture picture(SCREEN_WIDTH * TEXT_SCALE, height * TEXT_SCALE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            picture.fill_block(x, y, TEXT_SCALE, rows[static_cast<std::size_t>(y) * SCREEN_WIDTH + x]);
    return write(dir + "/messages.png", picture, demo.video.palette, error);
}

}  // namespace

bool dump_assets(Demo& demo, const Tables& tables, const std::string& dir, std::string& error) {
    return dump_plane_texture(demo.images, dir, error) && dump_branch_mask(demo.images, dir, error) &&
           dump_font(demo, dir, error) && dump_messages(demo, tables, dir, error);
}

}  // namespace capture

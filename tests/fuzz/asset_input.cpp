#include "fuzz/asset_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"

namespace vornikalo::fuzz {

namespace {

struct AssetBlock {
    const char* name;
    std::size_t offset, bytes;
    int width, rows;
    std::span<const std::uint8_t> (*store)(const Images&);
    std::size_t store_bytes;
    RleMap map;
};

const AssetBlock ASSET_BLOCKS[] = {
    {"plane texture", 0, PLANE_BLOCK_BYTES, PLANE_TEXTURE_WIDTH, PLANE_TEXTURE_ROWS,
     [](const Images& images) { return std::span<const std::uint8_t>(images.PlaneTexture); },
     PLANE_TEXTURE_BYTES, RleMap::Identity},
    {"branch mask", PLANE_BLOCK_BYTES, BRANCH_BLOCK_BYTES, BRANCH_MASK_WIDTH, BRANCH_MASK_ROWS,
     [](const Images& images) { return std::span<const std::uint8_t>(images.BranchMask); },
     BRANCH_MASK_BYTES, RleMap::Identity},
    {"font mask", PLANE_BLOCK_BYTES + BRANCH_BLOCK_BYTES, FONT_BLOCK_BYTES, FONT_IMAGE_WIDTH,
     FONT_IMAGE_ROWS,
     [](const Images& images) { return std::span<const std::uint8_t>(images.FontMask); },
     FONT_MASK_BYTES, RleMap::FontInk},
};

// The texture points the demo gives the fillers of "oksat" and of the two
// faces of "taso".
constexpr TexCoord BRANCH_TEX[3] = {{0, 0}, {0, 39}, {63, 0}};
constexpr TexCoord PLANE_TEX[2][3] = {{{0, 0}, {0, 29}, {32, 29}}, {{32, 29}, {32, 0}, {0, 0}}};

// Two triangles of about one pixel a texel, so that every texel is sampled,
// and two that reach past the screen's corners.
constexpr ScreenPoint TRIANGLES[][3] = {
    {{100, 60}, {100, 110}, {170, 60}},
    {{170, 110}, {170, 60}, {100, 110}},
    {{-20, -15}, {-20, 40}, {50, -15}},
    {{300, 180}, {340, 230}, {280, 230}},
};

// Where the glyphs are drawn: inside, across the edges and at the ends of
// the coordinates' range.
constexpr std::int16_t GLYPH_PLACES[][2] = {
    {150, 90}, {-20, -10}, {305, 185}, {-32768, -32768}, {32767, 32767},
};

// Every character that has a glyph, in code page 437.
std::string glyph_characters() {
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) text += c;
    text += '\x8e';  // Ä
    text += '\x99';  // Ö
    for (char c = 'a'; c <= 'z'; ++c) text += c;
    text += '\x84';  // ä
    text += '\x94';  // ö
    for (char c = '0'; c <= '9'; ++c) text += c;
    return text;
}

// Decodes the part of the block that the bytes hold from a copy of exactly
// that length into a store of exactly the store's length, so that the
// address sanitizer sees any step past either.
std::vector<std::uint8_t> decode_alone(const AssetBlock& block, const std::uint8_t* data,
                                       std::size_t size) {
    const std::size_t held = size > block.offset ? std::min(block.bytes, size - block.offset) : 0;
    const std::vector<std::uint8_t> codes(held == 0 ? data : data + block.offset,
                                          held == 0 ? data : data + block.offset + held);
    std::vector<std::uint8_t> store(block.store_bytes, 0);
    decode_rle_block(codes, block.width, block.rows, store, block.map);
    return store;
}

// A machine whose asset file is the input, held in memory.
class InputHost final : public platform::Host {
public:
    explicit InputHost(const std::vector<std::uint8_t>& file) : file_(file) {}

    void clear_console() override {}
    void write_console(std::string_view) override {}
    std::uint16_t timer_ticks() override { return 0; }
    std::uint64_t time_of_day_seed() override { return 1; }
    platform::AssetFileRead read_asset_file(std::span<std::uint8_t> destination) override {
        const std::size_t bytes = std::min(destination.size(), file_.size());
        std::copy_n(file_.begin(), bytes, destination.begin());
        return {bytes, "the input", std::nullopt};
    }
    std::optional<platform::Stop> enter_graphics_mode() override { return std::nullopt; }

private:
    void close_screen() override {}

    const std::vector<std::uint8_t>& file_;
};

void draw_glyphs(Demo& demo, const TextTarget& target) {
    const std::string glyphs = glyph_characters();
    for (const auto& place : GLYPH_PLACES) {
        for (const char c : glyphs) draw_text(demo.messages, target, std::string_view(&c, 1), place[0], place[1]);
        draw_text(demo.messages, target, glyphs, place[0], place[1]);
    }
    for (int m = 1; m <= MESSAGE_COUNT; ++m)
        draw_text(demo.messages, target, MessageList[m], -40, MESSAGE_ROW);
}

// The triangles on every span path the processor runs, from the same frame:
// each path's frame and row buffers must be the scalar path's.
void fill_triangles(Demo& demo, const Tables& tables) {
    const std::vector<std::uint8_t> before = demo.video.FrameBuffer;
    const RowExtentBuffers rows_before = demo.raster.RowExtents;
    const BranchMaskBits bits = branch_mask_bits(demo.images);
    std::vector<std::uint8_t> scalar_frame;
    RowExtentBuffers scalar_rows;
    for (const SpanPath path : {SpanPath::Scalar, SpanPath::Avx2, SpanPath::Avx2Lanes, SpanPath::Simd128}) {
        if (!span_path_supported(path)) continue;
        std::vector<std::uint8_t> frame = before;
        RowExtentBuffers rows = rows_before;
        for (const auto& p : TRIANGLES) {
            fill_masked_shaded(rows, frame.data(), tables, demo.images, p[0], p[1], p[2], 19, 21, 24,
                               BRANCH_TEX[0], BRANCH_TEX[1], BRANCH_TEX[2], path, &bits);
            for (const auto& tex : PLANE_TEX)
                fill_masked_flat(rows, frame.data(), tables, demo.images, p[0], p[1], p[2], tex[0], tex[1],
                                 tex[2], path);
            fill_shaded(rows, frame.data(), tables, p[0], p[1], p[2], 11, 13, 15, path);
        }
        if (path == SpanPath::Scalar) {
            scalar_frame = frame;
            scalar_rows = rows;
            continue;
        }
        if (frame != scalar_frame || !std::equal(std::begin(rows.left_x), std::end(rows.left_x), std::begin(scalar_rows.left_x)) ||
            !std::equal(std::begin(rows.right_x), std::end(rows.right_x), std::begin(scalar_rows.right_x))) {
            std::fprintf(stderr, "vornikalo fuzz: span path %d draws other pixels than the scalar path\n",
                         static_cast<int>(path));
            std::abort();
        }
    }
    demo.video.FrameBuffer = scalar_frame;
    demo.raster.RowExtents = scalar_rows;
}

}  // namespace

void run_asset_input(const std::uint8_t* data, std::size_t size) {
    // Built once for all inputs, as a host builds them once for all its runs.
    static const std::unique_ptr<const Tables> tables = build_lookup_tables();

    // The raw bytes, block by block, with the codes running out where the
    // input ends.
    if (size < ASSET_FILE_BYTES)
        for (const AssetBlock& block : ASSET_BLOCKS)
            decode_alone(block, data, size);

    std::vector<std::uint8_t> file(data, data + size);
    if (file.size() < ASSET_FILE_BYTES) file.resize(ASSET_FILE_BYTES, 0);

    InputHost host(file);
    const auto demo = std::make_unique<Demo>();
    if (start_demo(*demo, host)) std::abort();

    for (const AssetBlock& block : ASSET_BLOCKS) {
        const std::span<const std::uint8_t> loaded = block.store(demo->images);
        const std::vector<std::uint8_t> alone = decode_alone(block, file.data(), file.size());
        if (!std::equal(alone.begin(), alone.end(), loaded.begin())) {
            std::fprintf(stderr, "vornikalo fuzz: the loader's %s differs from its block decoded alone\n",
                         block.name);
            std::abort();
        }
    }

    draw_glyphs(*demo, {demo->video.FrameBuffer.data(), *tables, demo->images});
    fill_triangles(*demo, *tables);
    setup_demo_scene(*demo);
    demo->raster.span_path = fastest_span_path();
    draw_frame(*demo, *tables, false);
    end_frame(*demo, 0);  // one frame only, on a host that serves the asset file from memory
    finish_demo(*demo);
}

}  // namespace vornikalo::fuzz

#include "fuzz/asset_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "effects/messages.h"
#include "platform/headless.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "raster/fillers.h"
#include "video/assets.h"
#include "video/tables.h"
#include "video/video.h"

namespace vornikalo::fuzz {

namespace {

struct AssetBlock {
    const char* name;
    std::size_t offset, bytes;
    int width, rows;
    std::uint8_t* store;
    std::size_t store_bytes;
    RleMap map;
};

const AssetBlock ASSET_BLOCKS[] = {
    {"plane texture", 0, PLANE_BLOCK_BYTES, PLANE_TEXTURE_WIDTH, PLANE_TEXTURE_ROWS, PlaneTexture,
     PLANE_TEXTURE_BYTES, RleMap::Identity},
    {"branch mask", PLANE_BLOCK_BYTES, BRANCH_BLOCK_BYTES, BRANCH_MASK_WIDTH, BRANCH_MASK_ROWS,
     BranchMask, BRANCH_MASK_BYTES, RleMap::Identity},
    {"font mask", PLANE_BLOCK_BYTES + BRANCH_BLOCK_BYTES, FONT_BLOCK_BYTES, FONT_IMAGE_WIDTH,
     FONT_IMAGE_ROWS, FontMask, FONT_MASK_BYTES, RleMap::FontInk},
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
    decode_rle_block(codes.data(), codes.size(), block.width, block.rows, store.data(), store.size(),
                     block.map);
    return store;
}

// The loader reads an in-memory file through the same search and reads as
// the demo's start-up.
class AssetFile {
public:
    AssetFile() : fd_(::memfd_create("vornikalo-fuzz-asset", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("vornikalo fuzz: memfd_create");
            std::abort();
        }
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    void write(const std::vector<std::uint8_t>& bytes) const {
        if (::ftruncate(fd_, 0) != 0) std::abort();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(done));
            if (put <= 0) std::abort();
            done += static_cast<std::size_t>(put);
        }
    }

private:
    int fd_;
};

void draw_glyphs() {
    const std::string glyphs = glyph_characters();
    for (const auto& place : GLYPH_PLACES) {
        for (const char c : glyphs) draw_text(std::string_view(&c, 1), place[0], place[1]);
        draw_text(glyphs, place[0], place[1]);
    }
    for (int m = 1; m <= MESSAGE_COUNT; ++m) draw_text(MessageList[m], -40, MESSAGE_ROW);
}

void fill_triangles() {
    for (const auto& p : TRIANGLES) {
        fill_masked_shaded(p[0], p[1], p[2], 19, 21, 24, BRANCH_TEX[0], BRANCH_TEX[1], BRANCH_TEX[2]);
        for (const auto& tex : PLANE_TEX) fill_masked_flat(p[0], p[1], p[2], tex[0], tex[1], tex[2]);
        fill_shaded(p[0], p[1], p[2], 11, 13, 15);
    }
}

}  // namespace

void run_asset_input(const std::uint8_t* data, std::size_t size) {
    static const bool tables_built = [] {
        build_lookup_tables();
        return true;
    }();
    (void)tables_built;
    static const AssetFile asset_file;

    // The raw bytes, block by block, with the codes running out where the
    // input ends.
    if (size < ASSET_FILE_BYTES)
        for (const AssetBlock& block : ASSET_BLOCKS) decode_alone(block, data, size);

    std::vector<std::uint8_t> file(data, data + size);
    if (file.size() < ASSET_FILE_BYTES) file.resize(ASSET_FILE_BYTES, 0);
    asset_file.write(file);

    reset_demo_state();
    platform::headless::reset();
    seed_random(1);
    FrameBuffer = platform::allocate_block(FRAME_BUFFER_BYTES);
    if (FrameBuffer == nullptr) std::abort();
    clear_frame_buffer();
    platform::set_data_file_path(asset_file.path());
    load_assets();
    platform::set_data_file_path({});

    for (const AssetBlock& block : ASSET_BLOCKS) {
        const std::vector<std::uint8_t> alone = decode_alone(block, file.data(), file.size());
        if (!std::equal(alone.begin(), alone.end(), block.store)) {
            std::fprintf(stderr, "vornikalo fuzz: the loader's %s differs from its block decoded alone\n",
                         block.name);
            std::abort();
        }
    }

    set_video_mode(platform::VIDEO_MODE_GRAPHICS);
    draw_glyphs();
    fill_triangles();
    setup_demo_scene();
    run_frame();
    release_demo();
}

}  // namespace vornikalo::fuzz

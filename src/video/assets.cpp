#include "video/assets.h"

#include <algorithm>
#include <string>

#include "effects/messages.h"
#include "platform/platform.h"
#include "video/video.h"

namespace vornikalo {

std::uint8_t PlaneTexture[PLANE_TEXTURE_BYTES];
std::uint8_t BranchMask[BRANCH_MASK_BYTES];
std::uint8_t FontMask[FONT_MASK_BYTES];

namespace {

constexpr std::uint8_t RLE_LAST_PIXEL = 192;  // bytes above it are repeat codes

std::uint8_t mapped(std::uint8_t value, RleMap map) {
    if (map == RleMap::FontInk) return value == 0 ? 1 : 0;
    return value;
}

// Reads the next block of the file into the frame buffer, the loader's read
// buffer, and stops the program when the file ends before it.
void read_block(platform::FileHandle file, std::size_t block_bytes, std::size_t offset) {
    const std::size_t got = platform::read_file(file, FrameBuffer, block_bytes);
    if (got == block_bytes) return;
    platform::stop_program(
        100, std::string("\nvornikalo: cannot read the asset file ") + ASSET_FILE_NAME + " at " +
                 std::string(platform::file_path(file)) + ": it ends after " +
                 std::to_string(offset + got) + (offset + got == 1 ? " byte" : " bytes") +
                 ", and it must hold at least " +
                 std::to_string(ASSET_FILE_BYTES) + " (three run-length-coded images)");
}

void load_font_image(platform::FileHandle file) {
    build_glyph_table(1, 1);
    read_block(file, FONT_BLOCK_BYTES, PLANE_BLOCK_BYTES + BRANCH_BLOCK_BYTES);
    decode_rle_block(FrameBuffer, FONT_BLOCK_BYTES, FONT_IMAGE_WIDTH, FONT_IMAGE_ROWS, FontMask,
                     FONT_MASK_BYTES, RleMap::FontInk);
}

}  // namespace

std::size_t decode_rle_block(const std::uint8_t* block, std::size_t block_bytes, int width,
                             int rows, std::uint8_t* store, std::size_t store_bytes, RleMap map) {
    std::size_t source = 0;
    std::size_t output = 0;
    const auto write_run = [&](std::uint8_t value, std::size_t count) {
        if (output < store_bytes)
            std::fill_n(store + output, std::min(count, store_bytes - output), value);
        output += count;
    };
    for (int row = 0; row < rows; ++row) {
        int column = 0;
        while (column < width) {
            if (source >= block_bytes) return output;
            const std::uint8_t code = block[source];
            if (code > RLE_LAST_PIXEL) {
                const int count = code - RLE_LAST_PIXEL;
                if (++source >= block_bytes) return output;
                write_run(mapped(block[source], map), static_cast<std::size_t>(count));
                column += count;
            } else {
                write_run(mapped(code, map), 1);
                column += 1;
            }
            ++source;
        }
    }
    return output;
}

void load_assets() {
    const platform::FileHandle file = platform::open_data_file(ASSET_FILE_NAME);
    read_block(file, PLANE_BLOCK_BYTES, 0);
    decode_rle_block(FrameBuffer, PLANE_BLOCK_BYTES, PLANE_TEXTURE_WIDTH, PLANE_TEXTURE_ROWS,
                     PlaneTexture, PLANE_TEXTURE_BYTES, RleMap::Identity);
    read_block(file, BRANCH_BLOCK_BYTES, PLANE_BLOCK_BYTES);
    decode_rle_block(FrameBuffer, BRANCH_BLOCK_BYTES, BRANCH_MASK_WIDTH, BRANCH_MASK_ROWS,
                     BranchMask, BRANCH_MASK_BYTES, RleMap::Identity);
    load_font_image(file);
    platform::close_file(file);
}

}  // namespace vornikalo

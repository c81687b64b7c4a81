/*
 * Expands the three run-length-coded images of the asset file into the stores of Images.
 * load_assets cuts the file into blocks at offsets fixed at compile time and passes each to
 * decode_rle_block, which keeps no state between calls. The bounds of both block and store are
 * checked while decoding, so a short block leaves the rest of its store untouched.
 */
#include "video/assets.h"

#include <algorithm>

namespace vornikalo {

namespace {

constexpr std::uint8_t RLE_LAST_PIXEL = 192;  // bytes above it are repeat codes

std::uint8_t mapped(std::uint8_t value, RleMap map) {
    if (map == RleMap::FontInk) return value == 0 ? FONT_INK : 0;
    return value;
}

}  // namespace

std::size_t decode_rle_block(std::span<const std::uint8_t> block, int width, int rows,
                             std::span<std::uint8_t> store, RleMap map) {
    std::size_t source = 0;
    std::size_t output = 0;
    // Advances output by the full count even when pixels are dropped. The test before the fill
    // keeps store.size() - output from wrapping below zero.
    const auto write_run = [&](std::uint8_t value, std::size_t count) {
        if (output < store.size())
            std::fill_n(store.begin() + static_cast<std::ptrdiff_t>(output),
                        std::min(count, store.size() - output), value);
        output += count;
    };
    for (int row = 0; row < rows; ++row) {
        int column = 0;
        // A run may cross the row's end: at column 30 of 32, a run of 5 stores all five pixels,
        // and the next row still counts from 0.
        while (column < width) {
            if (source >= block.size()) return output;
            const std::uint8_t code = block[source];
            // A pixel value above 192 needs a run even when single: 193 253 gives one 253, and 195
            // 7 gives three 7s.
            if (code > RLE_LAST_PIXEL) {
                const int count = code - RLE_LAST_PIXEL;
                if (++source >= block.size()) return output;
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

void load_assets(Images& images, std::span<const std::uint8_t, ASSET_FILE_BYTES> file) {
    decode_rle_block(file.subspan<0, PLANE_BLOCK_BYTES>(), PLANE_TEXTURE_WIDTH,
                     PLANE_TEXTURE_ROWS, images.PlaneTexture, RleMap::Identity);
    decode_rle_block(file.subspan<PLANE_BLOCK_BYTES, BRANCH_BLOCK_BYTES>(), BRANCH_MASK_WIDTH,
                     BRANCH_MASK_ROWS, images.BranchMask, RleMap::Identity);
    decode_rle_block(file.subspan<PLANE_BLOCK_BYTES + BRANCH_BLOCK_BYTES, FONT_BLOCK_BYTES>(),
                     FONT_IMAGE_WIDTH, FONT_IMAGE_ROWS, images.FontMask, RleMap::FontInk);
}

std::string short_asset_file_message(std::string_view path, std::size_t bytes) {
    return "\nvornikalo: cannot read the asset file " + std::string(ASSET_FILE_NAME) + " at " +
           std::string(path) + ": it ends after " + std::to_string(bytes) +
           (bytes == 1 ? " byte" : " bytes") + ", and it must hold at least " +
           std::to_string(ASSET_FILE_BYTES) + " (three run-length-coded images)";
}

}  // namespace vornikalo

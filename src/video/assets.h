// The asset file "zizido.1": three run-length-coded images, one after
// another without a header, read once at start-up into the frame buffer
// and decoded from there into their stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vornikalo {

constexpr std::string_view ASSET_FILE_NAME = "zizido.1";

// Block lengths in the file, one after another from offset 0.
constexpr std::size_t PLANE_BLOCK_BYTES = 176;
constexpr std::size_t BRANCH_BLOCK_BYTES = 366;
constexpr std::size_t FONT_BLOCK_BYTES = 10509;
constexpr std::size_t ASSET_FILE_BYTES = PLANE_BLOCK_BYTES + BRANCH_BLOCK_BYTES + FONT_BLOCK_BYTES;

constexpr int PLANE_TEXTURE_WIDTH = 32;
constexpr int PLANE_TEXTURE_ROWS = 29;
constexpr std::size_t PLANE_TEXTURE_BYTES = 961;  // 30 rows of 32 and one more
constexpr int BRANCH_MASK_WIDTH = 64;
constexpr int BRANCH_MASK_ROWS = 38;
constexpr std::size_t BRANCH_MASK_BYTES = 2560;  // 40 rows of 64
constexpr int FONT_IMAGE_WIDTH = 741;  // the decoder's row count
constexpr int FONT_IMAGE_ROWS = 97;
constexpr int FONT_MASK_STRIDE = 742;  // the glyphs' row stride
constexpr std::size_t FONT_MASK_BYTES = 71877;  // 97 x 741

// The values the masked fillers look for, and the font's ink.
constexpr std::uint8_t PLANE_MASK_VALUE = 253;   // PlaneTexture: drawn in colour 8
constexpr std::uint8_t BRANCH_MASK_VALUE = 254;  // BranchMask: drawn with the shade
constexpr std::uint8_t FONT_INK = 1;             // FontMask

struct Images {
    std::uint8_t PlaneTexture[PLANE_TEXTURE_BYTES] = {};
    std::uint8_t BranchMask[BRANCH_MASK_BYTES] = {};
    std::uint8_t FontMask[FONT_MASK_BYTES] = {};
};

// How decoded pixel values are stored.
enum class RleMap {
    Identity,  // as in the file
    FontInk,   // FONT_INK where the file's pixel is 0 (ink), else 0
};

// Decodes rows x width pixels of run-length codes from block into store as
// one continuous stream: a byte of 193..255 repeats the next byte (b - 192)
// times, any other byte is one pixel. Decoding stops where the block's codes
// run out; bytes beyond the store are dropped. Returns the final store
// position (which may lie beyond the store).
std::size_t decode_rle_block(std::span<const std::uint8_t> block, int width, int rows,
                             std::span<std::uint8_t> store, RleMap map);

// Decodes the three images from the file's first ASSET_FILE_BYTES bytes.
void load_assets(Images& images, std::span<const std::uint8_t, ASSET_FILE_BYTES> file);

// The message for an asset file at path that ends after bytes bytes.
std::string short_asset_file_message(std::string_view path, std::size_t bytes);

}  // namespace vornikalo

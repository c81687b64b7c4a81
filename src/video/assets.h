// The asset file "zizido.1": three run-length-coded images, read once at
// start-up into the frame buffer and decoded into their stores.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornikalo {

constexpr const char* ASSET_FILE_NAME = "zizido.1";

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

extern std::uint8_t PlaneTexture[PLANE_TEXTURE_BYTES];  // 253: drawn in colour 8
extern std::uint8_t BranchMask[BRANCH_MASK_BYTES];      // 254: drawn with the shade
extern std::uint8_t FontMask[FONT_MASK_BYTES];          // 1: ink

// How decoded pixel values are stored.
enum class RleMap {
    Identity,  // as in the file
    FontInk,   // 1 where the file's pixel is 0 (ink), else 0
};

// Decodes rows x width pixels of run-length codes from block into store as
// one continuous stream: a byte of 193..255 repeats the next byte (b - 192)
// times, any other byte is one pixel. Decoding stops where the block's codes
// run out; bytes beyond the store are dropped. Returns the final store
// position (which may lie beyond the store).
std::size_t decode_rle_block(const std::uint8_t* block, std::size_t block_bytes, int width,
                             int rows, std::uint8_t* store, std::size_t store_bytes, RleMap map);

// Reads and decodes the three images; stops the program when the file cannot
// be opened (exit 2) or is too short (exit 100).
void load_assets();

}  // namespace vornikalo

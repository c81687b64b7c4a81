// The sources of the asset file zizido.1 and their run-length coding.
//
// assets/ holds the three images in forms a person can edit:
//   plane_texture.txt  32 x 29 text art, '#' lit (253): the shape "taso" carries
//   branch_mask.txt    64 x 38 text art, '#' drawn (254): the branches' faces
//   font.pbm           742 x 97 bitmap, black is ink: the 66 glyphs
// The encoder turns them into the three blocks of the file, each padded to
// its fixed length; the decoder stops after its rows, so the padding is never
// read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace asset_tools {

constexpr const char* PLANE_TEXTURE_SOURCE = "plane_texture.txt";
constexpr const char* BRANCH_MASK_SOURCE = "branch_mask.txt";
constexpr const char* FONT_SOURCE = "font.pbm";

constexpr std::uint8_t PLANE_LIT = 253;
constexpr std::uint8_t BRANCH_DRAWN = 254;
constexpr std::uint8_t FONT_INK = 0;
// Background of the font image: a byte below the repeat codes, so that a
// single background pixel costs one byte.
constexpr std::uint8_t FONT_BACKGROUND = 1;

constexpr int FONT_SOURCE_WIDTH = 742;  // the glyphs' row stride
constexpr int FONT_SOURCE_ROWS = 97;

// A black-and-white image, one byte per pixel, 1 for black.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;
    std::uint8_t at(int x, int y) const { return bits[static_cast<std::size_t>(y) * width + x]; }
};

// Plain (P1) or raw (P4) PBM. Return false and set error on failure.
bool read_pbm(const std::string& path, Bitmap& bitmap, std::string& error);
// Writes plain PBM, one image row per line, so the file reads as text art;
// each line of comment becomes a '#' line of the header.
bool write_pbm(const std::string& path, const Bitmap& bitmap, const std::string& comment,
               std::string& error);

// Writes the bytes into a new file beside PATH (made with O_EXCL and
// O_NOFOLLOW) and renames it to PATH, so that PATH is never seen
// half-written and no link is written through; a device or a named pipe at
// PATH is written as it is.
bool write_whole_file(const std::string& path, const void* bytes, std::size_t size,
                      std::string& error);

// Text art: lines starting with ';' are comments; then exactly rows lines of
// exactly width characters: '#' is lit_value, '.' and '-' are 0 ('-' marks
// pixels that are never looked at, for the reader's eye only).
bool read_text_art(const std::string& path, int width, int rows, std::uint8_t lit_value,
                   std::vector<std::uint8_t>& pixels, std::string& error);

// The three images as the bytes the decoder should give back, row after row.
struct AssetSources {
    std::vector<std::uint8_t> plane_texture;  // 29 x 32
    std::vector<std::uint8_t> branch_mask;    // 38 x 64
    std::vector<std::uint8_t> font_image;     // 97 x 742: FONT_INK or FONT_BACKGROUND
};

bool load_sources(const std::string& dir, AssetSources& sources, std::string& error);

// Run-length codes for rows x width pixels: maximal runs that never cross a
// row end, at most 63 long; a single pixel of 0..192 is written as itself,
// everything else as a repeat code and its value.
std::vector<std::uint8_t> encode_rows(const std::uint8_t* pixels, int width, int rows);

struct EncodedBlock {
    const char* name;
    std::vector<std::uint8_t> codes;
    std::size_t budget;
};

// The three blocks in file order. The font stream is the 742-wide image laid
// out flat and counted in the decoder's rows of 741 pixels.
std::array<EncodedBlock, 3> encode_blocks(const AssetSources& sources);

// The file: each block padded with zeros to its budget. Only meaningful when
// every block fits.
std::vector<std::uint8_t> assemble_file(const std::array<EncodedBlock, 3>& blocks);

}  // namespace asset_tools

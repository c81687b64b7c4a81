// Writes a picture as C++ source: its pixels as 32-bit ARGB words, row by
// row, for the window's icon, which is the installed icon's picture. Run by
// the build.
//
//   vornikalo-icon-source PICTURE.png SIZE OUTPUT.cpp
//
// The picture must be SIZE x SIZE pixels.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Checks the picture's size from its header before decoding any pixels, then builds the whole
// source text in memory and writes it in one go, so a bad picture leaves the output file
// untouched. Returns 2 for wrong usage and 1 for a failed step.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vornikalo-icon-source PICTURE.png SIZE OUTPUT.cpp\n");
        return 2;
    }
    const char* picture = argv[1];
    // Text that is not a number gives 0, which the size check below rejects, since no PNG has zero
    // width.
    const unsigned long size = std::strtoul(argv[2], nullptr, 10);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, picture) == 0) {
        std::fprintf(stderr, "vornikalo-icon-source: cannot read %s: %s\n", picture, image.message);
        return 1;
    }
    if (image.width != size || image.height != size) {
        std::fprintf(stderr, "vornikalo-icon-source: %s is %u x %u, not %lu x %lu\n", picture, image.width,
                     image.height, size, size);
        // Only this exit needs the free: png_image_finish_read releases the read state itself,
        // even on failure.
        png_image_free(&image);
        return 1;
    }
    // Must precede PNG_IMAGE_SIZE, which works out the buffer size from the format.
    image.format = PNG_FORMAT_ARGB;
    std::vector<png_byte> argb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "vornikalo-icon-source: cannot decode %s: %s\n", picture, image.message);
        return 1;
    }

    std::string text =
        "// Made by vornikalo-icon-source from the installed icon's picture.\n"
        "#include \"window/window_icon.h\"\n\n"
        "namespace vornikalo::platform::window_icon {\n\n"
        "extern const Icon ICON = {\n";
    char word[16];
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        // Shifting makes the word independent of the host's byte order: bytes ff 12 34 56 give
        // 0xff123456.
        const std::uint32_t pixel = std::uint32_t{argb[i]} << 24 | std::uint32_t{argb[i + 1]} << 16 |
                                    std::uint32_t{argb[i + 2]} << 8 | std::uint32_t{argb[i + 3]};
        std::snprintf(word, sizeof word, "0x%08xu,", static_cast<unsigned>(pixel));
        text += (i / 4 % 8 == 0 ? "    " : " ") + std::string(word) + (i / 4 % 8 == 7 ? "\n" : "");
    }
    text += "};\n\n}  // namespace vornikalo::platform::window_icon\n";
    std::ofstream out(argv[3], std::ios::binary);
    out << text;
    // Closing flushes the buffered text, so the test below also catches a late write error.
    out.close();
    if (!out) {
        std::fprintf(stderr, "vornikalo-icon-source: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

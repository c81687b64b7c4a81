// Reading 8-bit palette PNG files back, for tests that compare pictures.
#pragma once

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vornikalo::testing {

struct PngPicture {
    bool read = false;
    png_uint_32 width = 0, height = 0;
    int colour_type = -1, bit_depth = 0;
    std::vector<std::uint8_t> palette_rgb;  // red, green, blue of each entry
    std::vector<std::uint8_t> indices;      // for 8-bit palette pictures
    std::vector<std::pair<std::string, std::string>> texts;  // keyword and text of each text chunk
};

// Decodes into picture, which lives outside this function: the decoder's
// error jump must not meet a local changed after it was set.
inline void decode_png(std::FILE* file, PngPicture& picture_out) {
    PngPicture* const picture = &picture_out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        picture->width = png_get_image_width(png, info);
        picture->height = png_get_image_height(png, info);
        picture->colour_type = png_get_color_type(png, info);
        picture->bit_depth = png_get_bit_depth(png, info);
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) != 0)
            for (int i = 0; i < count; ++i)
                picture->palette_rgb.insert(picture->palette_rgb.end(),
                                            {colours[i].red, colours[i].green, colours[i].blue});
        if (picture->colour_type == PNG_COLOR_TYPE_PALETTE && picture->bit_depth == 8) {
            png_bytepp rows = png_get_rows(png, info);
            for (png_uint_32 y = 0; y < picture->height; ++y)
                picture->indices.insert(picture->indices.end(), rows[y], rows[y] + picture->width);
        }
        png_textp texts = nullptr;
        const int text_count = png_get_text(png, info, &texts, nullptr);
        for (int i = 0; i < text_count; ++i) picture->texts.emplace_back(texts[i].key, texts[i].text);
        picture->read = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
}

inline PngPicture read_png(const std::filesystem::path& path) {
    PngPicture picture;
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) return picture;
    decode_png(file, picture);
    std::fclose(file);
    return picture;
}

}  // namespace vornikalo::testing

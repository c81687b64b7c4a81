/*
 * Encodes palette pictures as PNG files with libpng, and names one such file for each recorded
 * frame. PngSequence enlarges the frame's picture and hands it to write_palette_png, which writes
 * to a PartialFile and commits it once the data is flushed and the file closed. Since each picture
 * is complete by itself, finish has nothing left to do.
 */
#include "capture/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/output_file.h"
#include "platform/platform.h"

namespace capture {

namespace {

// Owns the encoder and the open file, so that each way out of the block below releases both. The
// info struct is freed together with the write struct, and either may still be null.
struct PngFile {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile() {
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

}  // namespace

bool write_palette_png(const std::string& path, const std::uint8_t* indices, int width,
                       int height, const vornikalo::platform::Palette6& palette,
                       std::string& error) {
    PartialFile target(path);
    bool written = false;
    // Built before the encoder's error jump point, which skips destructors.
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {vornikalo::platform::scale_6_to_8(palette[i].red),
                      vornikalo::platform::scale_6_to_8(palette[i].green),
                      vornikalo::platform::scale_6_to_8(palette[i].blue)};
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // The row pointers refer to the caller's pixels without copying: at width 320, row 2 starts at
    // index 640. libpng's type is not const, but writing with no transformations only reads the
    // rows.
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(indices + static_cast<std::size_t>(y) * width);
    {
        PngFile out;
        out.file = std::fopen(target.partial_path().c_str(), "wb");
        if (out.file == nullptr) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        // With no error handlers given, libpng reports a failure by jumping back to the setjmp
        // below, which then returns a nonzero value and leads to the error message. written is
        // still false at that point, since it changes only after the last libpng call.
        if (out.png != nullptr) out.info = png_create_info_struct(out.png);
        if (out.png == nullptr || out.info == nullptr) {
            error = "cannot write " + path + ": out of memory";
        } else if (setjmp(png_jmpbuf(out.png)) != 0) {
            error = "cannot write " + path + ": the PNG encoder failed";
        } else {
            png_init_io(out.png, out.file);
            png_set_IHDR(out.png, out.info, static_cast<png_uint_32>(width),
                         static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_PLTE(out.png, out.info, colours, 256);
            png_set_rows(out.png, out.info, rows.data());
            png_write_png(out.png, out.info, PNG_TRANSFORM_IDENTITY, nullptr);
            written = std::fflush(out.file) == 0 && std::ferror(out.file) == 0;
            if (!written) error = "cannot write " + path + ": " + std::strerror(errno);
        }
        // Closing can fail when the last data reaches the disk, so it counts as part of writing.
        // The test of written keeps an earlier error message from being replaced.
        if (out.file != nullptr && std::fclose(out.file) != 0 && written) {
            written = false;
            error = "cannot write " + path + ": " + std::strerror(errno);
        }
        // Tells the destructor that the file is already closed.
        out.file = nullptr;
    }
    // The file has to be closed before the rename. If writing failed, commit is skipped and the
    // PartialFile's destructor removes what was written.
    return written && target.commit(error);
}

PngSequence::PngSequence(std::string dir, PixelScale scale)
    : dir_(std::move(dir)),
      enlarger_(vornikalo::platform::PICTURE_WIDTH, vornikalo::platform::PICTURE_HEIGHT, scale) {}

std::string PngSequence::file_name(std::uint16_t counter) const {
    char name[32];
    // Three digits are a minimum, not a limit: counter 7 gives frame_007.png and 12345 gives
    // frame_12345.png.
    std::snprintf(name, sizeof name, "/frame_%03u.png", static_cast<unsigned>(counter));
    return dir_ + name;
}

bool PngSequence::add(const RecordedFrame& frame, std::string& error) {
    return write_palette_png(file_name(frame.counter), enlarger_.enlarge(frame.picture),
                             enlarger_.width(), enlarger_.height(), *frame.palette, error);
}

bool PngSequence::finish(std::string&) { return true; }

}  // namespace capture

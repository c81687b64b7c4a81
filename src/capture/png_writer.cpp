/*
 * Writes palette pictures as PNG files through libpng, one at a time or as the series of a
 * recording. write_palette_png prepares the colours, row pointers and texts, lets encode_png make
 * the libpng calls that can jump out on an error, and commits the file only when all of it reached
 * the disk without one. PngSequence enlarges each frame and writes it that way to a path its
 * FileSeries gives, so start must come before frame, and finish or abandon ends the series.
 */
#include "capture/png_writer.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "arith/screen.h"
#include "capture/output_file.h"
#include "host/system_files.h"
#include "host/safe_files.h"

namespace capture {

namespace {

constexpr int COMPRESSION_LEVEL = 2;

// Owns what one write needs, so that an early return frees it too. The encoder is destroyed before
// its stream is closed, and info is passed on only if it was made.
struct PngFile {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile() {
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

// libpng's errors end the write through its jump point, quietly: the tool
// says what went wrong, once. errno is kept for the message.
thread_local int png_write_errno = 0;

// errno is saved first, before another call can change it. libpng does not allow an error handler
// to return, hence the jump.
extern "C" void on_png_error(png_structp png, png_const_charp) {
    png_write_errno = errno;
    png_longjmp(png, 1);
}

// Replaces libpng's own handler, which would print the warning on standard error.
extern "C" void on_png_warning(png_structp, png_const_charp) {}

// The encoder's calls, in a function of their own so that its error jump
// point has no local that changes after setjmp (a longjmp would leave such
// a variable's value unknown). texts: the two text chunks, or nullptr.
bool encode_png(png_structp png, png_infop info, std::FILE* file, int width, int height, png_color* colours,
                png_text* texts, png_bytepp rows) {
    // setjmp gives 0 when the point is set, and not 0 when on_png_error jumps back to it. It must
    // come before the calls below, and the point is good only until this function returns.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    if (texts != nullptr) png_set_text(png, info, texts, 2);
    png_set_compression_level(png, COMPRESSION_LEVEL);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

bool write_palette_png(const std::string& path, const std::uint8_t* indices, int width,
                       int height, const vornikalo::Palette6& palette,
                       std::string& error, std::string_view comment) {
    PartialFile target(path);
    bool written = false;
    // Built before the encoder's error jump point, which skips destructors.
    png_color colours[256];
    const auto rgb8 = vornikalo::palette_rgb8(palette);
    for (int i = 0; i < 256; ++i) colours[i] = {rgb8[i].red, rgb8[i].green, rgb8[i].blue};
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // The rows point into the caller's indices without a copy: at a width of 320, row 2 starts at
    // index 640. The cast is for libpng's type; the rows are only read.
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(indices + static_cast<std::size_t>(y) * width);
    std::string software = "vornikalo-capture";
    // libpng wants text that ends in a zero byte, which a string_view need not have.
    std::string comment_text(comment);
    png_text texts[2]{};
    texts[0].compression = texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = const_cast<png_charp>("Software");
    texts[0].text = software.data();
    texts[1].key = const_cast<png_charp>("Comment");
    texts[1].text = comment_text.data();
    {
        PngFile out;
        out.file = target.open_stream(error);
        if (out.file == nullptr) return false;
        // Cleared so that the errno of an earlier picture is not told as the reason for this one.
        png_write_errno = 0;
        out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
        if (out.png != nullptr) out.info = png_create_info_struct(out.png);
        if (out.png == nullptr || out.info == nullptr) {
            error = "cannot write " + path + ": out of memory";
        } else if (!encode_png(out.png, out.info, out.file, width, height, colours,
                               comment.empty() ? nullptr : texts, rows.data())) {
            // The system's reason is given only when the stream itself failed; an error of
            // libpng's own leaves errno without meaning.
            error = "cannot write " + path + ": " +
                    (std::ferror(out.file) != 0 && png_write_errno != 0 ? vornikalo::platform::write_error_text(png_write_errno)
                                                                    : std::string("the PNG encoder failed"));
        } else {
            // Flushed here so that a full disk shows as an error before the file is committed.
            written = std::fflush(out.file) == 0 && std::ferror(out.file) == 0;
            if (!written) error = "cannot write " + path + ": " + vornikalo::platform::write_error_text(errno);
        }
        // The stream is closed in any case, but a failure here is told only if nothing failed
        // earlier, so that the first error is kept.
        if (out.file != nullptr && std::fclose(out.file) != 0 && written) {
            written = false;
            error = "cannot write " + path + ": " + vornikalo::platform::write_error_text(errno);
        }
        // Keeps the destructor of PngFile from closing the stream a second time.
        out.file = nullptr;
    }
    return written && target.commit(error);
}

PngSequence::PngSequence(std::string dir, PixelScale scale, std::string run, std::optional<Crop> crop)
    : dir_(std::move(dir)),
      enlarger_(vornikalo::SCREEN_WIDTH, vornikalo::SCREEN_HEIGHT, scale, crop),
      run_(std::move(run)) {}

bool make_folder(const std::string& dir, bool& made, std::string& error) {
    made = false;
    if (vornikalo::platform::make_directory(dir) == 0) {
        made = true;
        return true;
    }
    struct stat info {};
    // Making the folder is tried first and its failure looked into afterwards. stat follows links,
    // so a link to a folder will do; made stays false then.
    if (errno == EEXIST && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    error = "cannot make the folder " + dir + ": " +
            (errno == EEXIST ? std::string("a file of that name is in the way") : std::strerror(errno));
    return false;
}

bool PngSequence::start(std::string& error) {
    pictures_ = std::make_unique<FileSeries>(dir_);
    return pictures_->start(error);
}

bool PngSequence::frame(const RecordedFrame& frame, std::string& error) {
    const std::string comment = run_ + ", frame " + std::to_string(frame.counter);
    const std::string aside = pictures_->path(frame.counter);
    // Listed before it is written, so that an interrupt removes it from the
    // moment it is in the folder aside.
    pictures_->add(frame.counter);
    if (!write_palette_png(aside, enlarger_.enlarge(frame.picture), enlarger_.width(), enlarger_.height(),
                           *frame.palette, error, comment)) {
        // Told by the name the picture is to have.
        const std::string written_as = "cannot write " + aside;
        // "cannot write ASIDE/frame_007.png: reason" becomes "cannot write DIR/frame_007.png:
        // reason". An error that starts otherwise is left as it is.
        if (error.starts_with(written_as))
            error = "cannot write " + dir_ + aside.substr(aside.rfind('/')) + error.substr(written_as.size());
        return false;
    }
    return true;
}

bool PngSequence::finish(std::string& error) {
    const bool placed = pictures_->commit(error);
    // The series is let go whether or not the commit worked.
    pictures_.reset();
    return placed;
}

void PngSequence::abandon() {
    pictures_.reset();  // removes the pictures written aside
}

}  // namespace capture

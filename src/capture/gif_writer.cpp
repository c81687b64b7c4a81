/*
 * Turns recorded frames into a GIF written piece by piece through giflib. start() opens the output
 * and attaches the encoder to it, frame() adds one image, and finish() closes the encoder, then
 * the stream, and commits the output; start() has to succeed before the other two are called. An
 * empty previous_ marks the first frame, which also writes the header and the whole picture. Later
 * frames are compared with previous_, which is then brought up to date and supplies the rows to
 * encode.
 */
#include "capture/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "host/safe_files.h"

namespace capture {

namespace {

using vornikalo::SCREEN_HEIGHT;
using vornikalo::SCREEN_WIDTH;

// The bounding box of the pixels in which two pictures differ.
struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

Rectangle changed_rectangle(const std::uint8_t* before, const std::uint8_t* after, int width,
                            int height) {
    // The bounds start inside out, so the first differing row sets all four. A bottom still at -1
    // afterwards means that no row differed.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::uint8_t* old_row = before + offset;
        const std::uint8_t* new_row = after + offset;
        int first = 0;
        while (first < width && old_row[first] == new_row[first]) ++first;
        if (first == width) continue;
        // This scan needs no lower bound: the row is known to differ at first, so it stops there
        // at the latest.
        int last = width - 1;
        while (old_row[last] == new_row[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0) return {0, 0, 1, 1};  // unchanged: one pixel, drawn as it was
    // Both edges are inclusive, hence the added one: differences in columns 3 to 7 give a width of
    // 5.
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

std::uint16_t gif_delay_cs(std::uint64_t elapsed_ms, std::uint16_t delay_ms) {
    // Subtracting two rounded-down totals keeps rounding errors from adding up. With 55 ms frames,
    // the first gives 55 / 10 - 0 = 5 and the second 110 / 10 - 55 / 10 = 11 - 5 = 6.
    return static_cast<std::uint16_t>((elapsed_ms + delay_ms) / 10 - elapsed_ms / 10);
}

// Members are initialised in the order of their declaration: path_ and name_ take their text
// before path is moved into output_.
GifRecording::GifRecording(std::string path, PixelScale scale, std::string comment, unsigned plays)
    : path_(path),
      name_(path_ == "-" ? "standard output" : path_),
      comment_(std::move(comment)),
      plays_(plays),
      output_(std::move(path)),
      enlarger_(SCREEN_WIDTH, SCREEN_HEIGHT, scale) {}

GifRecording::~GifRecording() { abandon(); }

namespace {

// giflib writes through this to the recording's file.
int write_bytes(GifFileType* gif, const GifByteType* bytes, int size) {
    // A count smaller than size tells giflib that the write failed.
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(gif->UserData)));
}

}  // namespace

bool GifRecording::start(std::string& error) {
    std::FILE* const out = output_.open(error);
    if (out == nullptr) return false;
    int gif_error = 0;
    gif_ = EGifOpen(out, write_bytes, &gif_error);
    if (gif_ == nullptr) {
        error = "cannot write " + name_ + ": " + GifErrorString(gif_error);
        return false;
    }
    return true;
}

void GifRecording::abandon() {
    // Closing frees the encoder but may still write the GIF's trailer, so it comes before the
    // stream is given up. Its result doesn't matter for a dropped recording, and the null pointer
    // lets this be called again.
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
    output_.abandon();
}

bool GifRecording::fail(std::string& error, int gif_error) {
    // errno is read first, before building the message can change it. It explains only failures of
    // the file itself; for other codes giflib's own text is used, which can be null for a code it
    // does not know.
    const std::string write_error = vornikalo::platform::write_error_text(errno);
    const char* reason = gif_error == E_GIF_ERR_WRITE_FAILED || gif_error == E_GIF_ERR_CLOSE_FAILED ||
                                 gif_error == E_GIF_ERR_DISK_IS_FULL
                             ? write_error.c_str()
                             : GifErrorString(gif_error);
    error = "cannot write " + name_ + ": " + (reason != nullptr ? reason : "giflib failed");
    return false;
}

bool GifRecording::frame(const RecordedFrame& frame, std::string& error) {
    const int width = enlarger_.width();
    const int height = enlarger_.height();
    const std::uint8_t* picture = enlarger_.enlarge(frame.picture);
    Rectangle area{0, 0, width, height};
    if (previous_.empty()) {
        GifColorType colours[256];
        const auto rgb8 = vornikalo::palette_rgb8(*frame.palette);
        for (int i = 0; i < 256; ++i) colours[i] = {rgb8[i].red, rgb8[i].green, rgb8[i].blue};
        ColorMapObject* map = GifMakeMapObject(256, colours);
        if (map == nullptr) return fail(error, D_GIF_ERR_NOT_ENOUGH_MEM);
        // The extensions below belong to GIF89a, and the version has to be chosen before the
        // screen descriptor writes the header.
        EGifSetGifVersion(gif_, true);
        // giflib copies the colour map, so ours is freed at once and the result checked
        // afterwards, which leaves no path that leaks it.
        const int described = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
        GifFreeMapObject(map);
        // NETSCAPE2.0 application extension: the times it plays again (0:
        // for ever), little-endian; none for a GIF that plays once.
        const unsigned again = plays_ == 0 ? 0 : plays_ - 1;
        // The leading 1 is the sub-block's id. For 300 plays, again is 299, stored as 43 and 1 (43
        // + 256).
        const GifByteType loop[3] = {1, static_cast<GifByteType>(again & 0xff), static_cast<GifByteType>(again >> 8)};
        const bool loops = plays_ != 1;
        if (described == GIF_ERROR ||
            (loops && (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                       EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
                       EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR ||
                       EGifPutExtensionTrailer(gif_) == GIF_ERROR)) ||
            EGifPutComment(gif_, comment_.c_str()) == GIF_ERROR)
            return fail(error, gif_->Error);
        previous_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } else {
        area = changed_rectangle(previous_.data(), picture, width, height);
    }
    // This must follow the comparison above, which would otherwise find no change.
    std::copy_n(picture, previous_.size(), previous_.begin());

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // The delay needs the time before this frame, so elapsed_ms_ is advanced only afterwards.
    control.DelayTime = gif_delay_cs(elapsed_ms_, frame.delay_ms);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    elapsed_ms_ += frame.delay_ms;
    GifByteType extension[4];
    const std::size_t extension_bytes = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_bytes), extension) ==
            GIF_ERROR ||
        EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, nullptr) == GIF_ERROR)
        return fail(error, gif_->Error);
    for (int y = area.top; y < area.top + area.height; ++y) {
        // Rows are as wide as the full picture, while only area.width pixels from area.left are
        // encoded. They come from previous_ because giflib asks for a writable row.
        GifPixelType* row = previous_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(area.left);
        if (EGifPutLine(gif_, row, area.width) == GIF_ERROR) return fail(error, gif_->Error);
    }
    return true;
}

bool GifRecording::finish(std::string& error) {
    int gif_error = 0;
    const int closed = EGifCloseFile(gif_, &gif_error);
    // EGifCloseFile frees the encoder even when it fails; clearing the pointer keeps abandon()
    // from closing it twice.
    gif_ = nullptr;
    if (closed == GIF_ERROR) return fail(error, gif_error);
    // fail() returns false, so a stream that does not close cleanly is never committed.
    return (output_.close() || fail(error, E_GIF_ERR_WRITE_FAILED)) && output_.commit(error);
}

}  // namespace capture

/*
 * Turns recorded frames into 4:2:0 pictures and writes them as a constant-rate stream, repeating a
 * picture for as many video frames as its delay covers. The recording opens its output, sends the
 * header with the first frame, and commits the output only after a successful close.
 */
#include "capture/y4m_writer.h"
#include "host/safe_files.h"

#include <cerrno>
#include <cstring>

namespace capture {

Y4mStream::Y4mStream(PixelScale scale, unsigned fps, bool aspect)
    : picture_(scale, VideoColours::ycbcr420), rate_(fps), aspect_(aspect) {}

std::uint64_t Y4mStream::frame_bytes() const {
    const auto pixels = static_cast<std::uint64_t>(width()) * static_cast<std::uint64_t>(height());
    // A full plane of Y and two quarter planes of colour: 320 x 240 takes 6 + 76800 + 38400 =
    // 115206 bytes.
    return std::strlen("FRAME\n") + pixels + pixels / 2;
}

bool Y4mStream::write_header(std::FILE* out) {
    return std::fprintf(out, "YUV4MPEG2 W%d H%d F%u:1 Ip A%s C420jpeg XCOLORRANGE=LIMITED\n", width(), height(),
                        rate_.fps(), aspect_ ? "5:6" : "1:1") > 0;
}

bool Y4mStream::write_frame(std::FILE* out, const RecordedFrame& frame) {
    const std::uint64_t shown = rate_.frames_showing(frame.delay_ms);
    // A delay too short to reach a video frame writes nothing, and this is no failure.
    if (shown == 0) return true;
    const std::span<const std::uint8_t> planes = picture_.convert(frame);
    for (std::uint64_t k = 0; k < shown; ++k) {
        if (std::fputs("FRAME\n", out) == EOF || std::fwrite(planes.data(), 1, planes.size(), out) != planes.size())
            return false;
    }
    return true;
}

Y4mRecording::Y4mRecording(std::string path, PixelScale scale, unsigned fps, bool aspect)
    : path_(path), name_(path_ == "-" ? "standard output" : path_), output_(std::move(path)),
      stream_(scale, fps, aspect) {}

Y4mRecording::~Y4mRecording() { abandon(); }

bool Y4mRecording::start(std::string& error) {
    out_ = output_.open(error);
    return out_ != nullptr;
}

void Y4mRecording::abandon() {
    out_ = nullptr;
    output_.abandon();
}

bool Y4mRecording::fail(std::string& error) const {
    // errno must still be that of the failed write, so nothing may come between the two.
    error = "cannot write " + name_ + ": " + vornikalo::platform::write_error_text(errno);
    return false;
}

bool Y4mRecording::frame(const RecordedFrame& frame, std::string& error) {
    if (!header_written_ && !stream_.write_header(out_)) return fail(error);
    header_written_ = true;
    return stream_.write_frame(out_, frame) || fail(error);
}

bool Y4mRecording::finish(std::string& error) {
    out_ = nullptr;
    // Closing flushes what is still buffered and can fail, so the commit waits for it.
    return (output_.close() || fail(error)) && output_.commit(error);
}

}  // namespace capture

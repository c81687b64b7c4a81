/*
 * Turns recorded palette frames into a YUV4MPEG2 stream at one constant rate and puts it in a file
 * or on standard output. The period computed from all delays fixes the rate in the header and how
 * often a picture is repeated. Y4mStream does the conversion and keeps one plane buffer that each
 * frame overwrites; Y4mRecording owns the output and its partial file. start must succeed before
 * the first frame, and finish commits the file, while abandon discards whatever was not committed.
 */
#include "capture/y4m_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/platform.h"

namespace capture {

namespace {

using vornikalo::SCREEN_HEIGHT;
using vornikalo::SCREEN_WIDTH;

struct YCbCr {
    int y, cb, cr;
};

// BT.601, limited range, from 8-bit R'G'B'.
YCbCr to_ycbcr(const vornikalo::Rgb8& colour) {
    // White gives 16 + 219 = 235. Both chroma rows of factors sum to zero, so greys land on
    // exactly 128.
    const double r = colour.red;
    const double g = colour.green;
    const double b = colour.blue;
    return {static_cast<int>(std::lround(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0)),
            static_cast<int>(std::lround(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0)),
            static_cast<int>(std::lround(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0))};
}

}  // namespace

std::uint32_t frame_period_ms(const std::vector<std::uint16_t>& delays) {
    std::uint32_t period = 0;
    // gcd(0, n) is n, so the start value and zero delays leave the result alone: 20, 0 and 30 give
    // 10.
    for (const std::uint16_t delay : delays) period = std::gcd(period, std::uint32_t{delay});
    // Never 0, because write_frame divides by the period.
    return period == 0 ? 1 : period;
}

Y4mStream::Y4mStream(PixelScale scale, std::uint32_t period_ms)
    : enlarger_(SCREEN_WIDTH, SCREEN_HEIGHT, scale), period_ms_(period_ms) {
    // 320 x 200 is even, so every enlargement is: 4:2:0 needs even sides.
    const std::size_t luma = static_cast<std::size_t>(width()) * static_cast<std::size_t>(height());
    // Cb and Cr take a quarter of the luma size each: 64000 + 32000 bytes at 320 x 200.
    planes_.resize(luma + luma / 2);
}

bool Y4mStream::write_header(std::FILE* out) {
    // Reduces the rate to lowest terms: 40 ms gives 25:1, 15 ms gives 200:3.
    const std::uint32_t common = std::gcd(std::uint32_t{1000}, period_ms_);
    return std::fprintf(out, "YUV4MPEG2 W%d H%d F%u:%u Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n", width(),
                        height(), 1000 / common, period_ms_ / common) > 0;
}

bool Y4mStream::write_frame(std::FILE* out, const RecordedFrame& frame) {
    YCbCr colours[256];
    const auto rgb8 = vornikalo::palette_rgb8(*frame.palette);
    for (int i = 0; i < 256; ++i) colours[i] = to_ycbcr(rgb8[i]);
    const std::uint8_t* picture = enlarger_.enlarge(frame.picture);
    const std::size_t w = static_cast<std::size_t>(width());
    const std::size_t h = static_cast<std::size_t>(height());
    std::uint8_t* luma = planes_.data();
    std::uint8_t* cb = luma + w * h;
    std::uint8_t* cr = cb + w * h / 4;
    for (std::size_t i = 0; i < w * h; ++i) luma[i] = static_cast<std::uint8_t>(colours[picture[i]].y);
    for (std::size_t y = 0; y < h; y += 2) {
        for (std::size_t x = 0; x < w; x += 2) {
            const YCbCr& a = colours[picture[y * w + x]];
            const YCbCr& b = colours[picture[y * w + x + 1]];
            const YCbCr& c = colours[picture[(y + 1) * w + x]];
            const YCbCr& d = colours[picture[(y + 1) * w + x + 1]];
            const std::size_t at = (y / 2) * (w / 2) + x / 2;
            // Adding 2 rounds the mean to nearest: 100, 100, 101, 101 sum to 402 and give 101.
            cb[at] = static_cast<std::uint8_t>((a.cb + b.cb + c.cb + d.cb + 2) / 4);
            cr[at] = static_cast<std::uint8_t>((a.cr + b.cr + c.cr + d.cr + 2) / 4);
        }
    }
    // A delay of 0 writes nothing and still succeeds.
    for (std::uint32_t shown = 0; shown < frame.delay_ms / period_ms_; ++shown) {
        if (std::fputs("FRAME\n", out) == EOF ||
            std::fwrite(planes_.data(), 1, planes_.size(), out) != planes_.size())
            return false;
    }
    return true;
}

// name_ reads path_, not the moved-from parameter, so path_ must stay declared before it.
Y4mRecording::Y4mRecording(std::string path, PixelScale scale, std::uint32_t period_ms)
    : path_(std::move(path)), name_(path_ == "-" ? "standard output" : path_), stream_(scale, period_ms) {}

Y4mRecording::~Y4mRecording() { abandon(); }

bool Y4mRecording::start(std::string& error) {
    if (path_ == "-") {
        out_ = stdout;
        return true;
    }
    file_ = std::make_unique<PartialFile>(path_);
    out_ = std::fopen(file_->partial_path().c_str(), "wb");
    return out_ != nullptr || fail(error);
}

void Y4mRecording::abandon() {
    // Closed before the partial file is dropped; standard output is left open. Repeated calls do
    // no harm, as both members are cleared.
    if (out_ != nullptr && out_ != stdout) std::fclose(out_);
    out_ = nullptr;
    file_.reset();  // an uncommitted partial file is removed
}

bool Y4mRecording::fail(std::string& error) const {
    error = "cannot write " + name_ + ": " + std::strerror(errno);
    return false;
}

bool Y4mRecording::frame(const RecordedFrame& frame, std::string& error) {
    if (!header_written_ && !stream_.write_header(out_)) return fail(error);
    header_written_ = true;
    return stream_.write_frame(out_, frame) || fail(error);
}

bool Y4mRecording::finish(std::string& error) {
    if (std::fflush(out_) != 0) return fail(error);
    if (!file_) return true;
    const int closed = std::fclose(out_);
    // Cleared even when closing failed, since fclose ends the stream either way and abandon would
    // close it again.
    out_ = nullptr;
    if (closed != 0) return fail(error);
    // Renamed only after flush and close succeeded, so a failed write never takes the final name.
    return file_->commit(error);
}

}  // namespace capture

/*
 * Writes the log and the picture file of the test hook. start decides whether the hook is on by
 * opening the log, and the other public calls that write do nothing while it is off. A frame goes
 * through picture first and presented after it, so that the number in the picture's header equals
 * the one logged next.
 */
#include "window/window_trace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include "host/pixels.h"
#include "host/system_files.h"

namespace vornikalo::platform::window_trace {

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take part of the data, so the rest is offered again; an error or a zero ends
        // the attempt silently.
        const ssize_t done = ::write(fd, data, size);
        if (done <= 0) return;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

}  // namespace

bool Trace::start() {
    const char* prefix = std::getenv("VORNIKALO_WINDOW_TRACE");
    if (prefix == nullptr || prefix[0] == '\0') return false;
    prefix_ = prefix;
    log_ = open_bytes_for_writing(prefix_ + ".log", true);
    presents_ = 0;
    return on();
}

void Trace::stop() {
    if (log_ >= 0) ::close(log_);
    // Turns on() false, so later events are ignored and a second stop closes nothing.
    log_ = -1;
}

void Trace::line(const std::string& text) {
    // The newline is joined on first, so that text and line end go out in one write.
    const std::string whole = text + "\n";
    write_all(log_, whole.data(), whole.size());
}

void Trace::note(const char* event) {
    if (on()) line(event);
}

void Trace::picture(const std::uint8_t* picture, const PixelPalette& palette) {
    if (!on()) return;
    const std::string header =
        "P6\n# present " + std::to_string(next_present()) + "\n" + std::to_string(WIDTH) + " " +
        std::to_string(HEIGHT) + "\n255\n";
    std::vector<char> bytes(header.begin(), header.end());
    bytes.reserve(header.size() + WIDTH * HEIGHT * 3);
    for (int i = 0; i < WIDTH * HEIGHT; ++i) {
        const std::uint32_t pixel = palette[picture[i]];
        bytes.push_back(static_cast<char>(pixel >> 16 & 0xff));
        bytes.push_back(static_cast<char>(pixel >> 8 & 0xff));
        bytes.push_back(static_cast<char>(pixel & 0xff));
    }
    const std::string path = prefix_ + ".ppm";
    const std::string partial = path + ".partial";
    const int fd = open_bytes_for_writing(partial, false);
    if (fd < 0) return;
    write_all(fd, bytes.data(), bytes.size());
    ::close(fd);
    replace_file(partial, path);
}

void Trace::presented(bool redraw) {
    if (!on()) return;
    ++presents_;
    line("present " + std::to_string(presents_) + (redraw ? " redraw" : ""));
}

}  // namespace vornikalo::platform::window_trace

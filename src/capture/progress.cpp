/*
 * Draws the one-line progress bar of a recording on standard error. Whether it shows is settled
 * once, in the constructor; after that each advance builds the line anew with progress_line and
 * writes it over the last one, and the destructor erases it.
 */
#include "capture/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "capture/output_file.h"

namespace capture {

namespace {

constexpr std::size_t BAR_WIDTH = 40;
constexpr std::size_t NARROWEST_BAR = 10;
constexpr int UNKNOWN_COLUMNS = 80;

int terminal_columns() {
    winsize size{};
    // The call can succeed and still report 0 columns, which is taken as unknown too.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return UNKNOWN_COLUMNS;
    return size.ws_col;
}

}  // namespace

std::string progress_line(std::size_t done, std::size_t total, int columns) {
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
    total = std::max<std::size_t>(total, 1);
    // With done at most total, filled cannot exceed width below, where the unsigned width - filled
    // would wrap.
    done = std::min(done, total);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3zu%%", done * 100 / total);
    const std::string count = "  frame " + std::to_string(done) + " of " + std::to_string(total);
    const std::string before = "recording [";
    const std::string after = "] " + std::string(percent);
    // The bar as wide as it can be, up to its own width; then without the
    // frame count; then cut short.
    std::string tail = count;
    // At 80 columns, 250 of 551 leaves room for the full 40 characters of bar, 18 of them filled.
    // At 44 columns a bar of 10 with the count would need 45 characters and there is room for 43,
    // so the count goes and the bar gets 26.
    if (before.size() + NARROWEST_BAR + after.size() + tail.size() > room) tail.clear();
    const std::size_t fixed = before.size() + after.size() + tail.size();
    const std::size_t width = room > fixed ? std::min(BAR_WIDTH, room - fixed) : NARROWEST_BAR;
    const std::size_t filled = done * width / total;
    std::string line = before + std::string(filled, '#') + std::string(width - filled, '.') + after + tail;
    if (line.size() > room) line.resize(room);
    return line;
}

ProgressBar::ProgressBar(std::size_t total_frames)
    : total_(total_frames == 0 ? 1 : total_frames), shown_(::isatty(STDERR_FILENO) == 1) {
    if (shown_) draw();
    note_progress_line(shown_);
}

ProgressBar::~ProgressBar() {
    if (!shown_) return;
    note_progress_line(false);
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void ProgressBar::advance() {
    ++done_;
    if (shown_) draw();
}

void ProgressBar::draw() const {
    // The terminal's width is read each time: the window may have changed.
    const std::string line = progress_line(done_, total_, terminal_columns());
    // The carriage return goes back to the start of the line, and the escape sequence clears what
    // a longer line left behind.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
}

}  // namespace capture

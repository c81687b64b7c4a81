/*
 * Redraws one line on a terminal's standard error as frames are counted, and erases it on
 * destruction.
 */
#include "capture/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace capture {

namespace {
constexpr std::size_t BAR_WIDTH = 40;
}

// A total of zero becomes one, since draw divides by it.
ProgressBar::ProgressBar(std::size_t total_frames)
    : total_(total_frames == 0 ? 1 : total_frames), shown_(::isatty(STDERR_FILENO) == 1) {
    if (shown_) draw();
}

ProgressBar::~ProgressBar() {
    if (shown_) std::fputs("\r\033[K", stderr);
}

void ProgressBar::advance() {
    ++done_;
    if (shown_) draw();
}

void ProgressBar::draw() const {
    // Capped at the total, or BAR_WIDTH - filled could wrap round. 30 of 120 frames fill 30 * 40 /
    // 120 = 10 places.
    const std::size_t filled = std::min(done_, total_) * BAR_WIDTH / total_;
    const std::string bar = std::string(filled, '#') + std::string(BAR_WIDTH - filled, '.');
    std::fprintf(stderr, "\rrecording [%s] %3zu%%  frame %zu of %zu", bar.c_str(), done_ * 100 / total_,
                 done_, total_);
    std::fflush(stderr);
}

}  // namespace capture

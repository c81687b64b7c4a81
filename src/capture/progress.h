// A progress bar for a recording, on standard error, drawn only when
// standard error is a terminal: one line, never wider than the terminal (so
// that it never wraps), redrawn in place and erased at the end. Nothing else
// is written to standard error while it shows.
#pragma once

#include <cstddef>
#include <string>

namespace capture {

class ProgressBar {
public:
    explicit ProgressBar(std::size_t total_frames);
    ~ProgressBar();  // erases the bar
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // One more frame recorded.
    void advance();

private:
    void draw() const;

    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_;
};

// The bar's line for done of total frames on a terminal columns wide:
// "recording [####....]  45%  frame 250 of 551", narrower when the terminal
// is, and always shorter than columns (a character in the last column would
// move the cursor to the next line on some terminals).
std::string progress_line(std::size_t done, std::size_t total, int columns);

}  // namespace capture

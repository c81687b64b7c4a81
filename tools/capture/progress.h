// A progress bar for a recording, on standard error, drawn only when
// standard error is a terminal.
#pragma once

#include <cstddef>

namespace capture {

class ProgressBar {
public:
    explicit ProgressBar(std::size_t total_frames);
    ~ProgressBar();  // clears the bar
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

}  // namespace capture

#include "terminal/terminal_layout.h"

#include <algorithm>

namespace vornikalo::platform::terminal_screen {

bool pixel_size_known(const TerminalSize& size) { return size.width_px > 0 && size.height_px > 0; }

Placement place_picture(const TerminalSize& size, bool pixel_graphics) {
    // Cells are taken as twice as tall as wide unless the terminal says otherwise.
    const long long cell_width = pixel_size_known(size) ? std::max(1, size.width_px / size.columns) : 1;
    const long long cell_height = pixel_size_known(size) ? std::max(1, size.height_px / size.rows) : 2;
    // Graphics move the cursor below themselves: the last row stays free.
    const int usable_rows = std::max(1, size.rows - (pixel_graphics ? 1 : 0));
    const int usable_columns = std::max(1, size.columns);
    // columns * cell_width : rows * cell_height = 4 : 3, rounded to the nearest cell.
    long long rows = usable_rows;
    long long columns = (rows * 4 * cell_height * 2 + 3 * cell_width) / (6 * cell_width);
    if (columns > usable_columns) {
        columns = usable_columns;
        rows = std::clamp((columns * 3 * cell_width * 2 + 4 * cell_height) / (8 * cell_height), 1LL,
                          static_cast<long long>(usable_rows));
    }
    columns = std::max(1LL, columns);
    return {static_cast<int>((usable_columns - columns) / 2), static_cast<int>((usable_rows - rows) / 2),
            static_cast<int>(columns), static_cast<int>(rows)};
}

Placement place_unscaled_pixels(const TerminalSize& size) {
    const int cell_width = std::max(1, size.width_px / std::max(1, size.columns));
    const int cell_height = std::max(1, size.height_px / std::max(1, size.rows));
    // A terminal no larger than the most pixels, plus the free last row.
    const int columns = std::clamp(MAX_SENT_WIDTH / cell_width, 1, std::max(1, size.columns));
    const int rows = std::clamp(MAX_SENT_HEIGHT / cell_height + 1, 1, std::max(1, size.rows));
    Placement placed =
        place_picture({columns, rows, columns * cell_width, rows * cell_height}, true);
    placed.left = (std::max(1, size.columns) - placed.columns) / 2;
    placed.top = (std::max(1, size.rows - 1) - placed.rows) / 2;
    return placed;
}

}  // namespace vornikalo::platform::terminal_screen

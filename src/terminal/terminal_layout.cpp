#include "terminal/terminal_layout.h"

#include <algorithm>
#include <charconv>

namespace vornikalo::platform::terminal_screen {

namespace {

constexpr int MOST_CELLS = 10000;

// A whole number from first to last, all of text.
std::optional<int> whole_number(std::string_view text, int first, int last) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < first || value > last)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<PictureSize> parse_picture_size(std::string_view text) {
    if (text.ends_with('%')) {
        const auto percent = whole_number(text.substr(0, text.size() - 1), 1, 100);
        if (!percent) return std::nullopt;
        return PictureSize{0, 0, *percent};
    }
    const std::size_t by = text.find('x');
    if (by == std::string_view::npos) return std::nullopt;
    const auto columns = whole_number(text.substr(0, by), 1, MOST_CELLS);
    const auto rows = whole_number(text.substr(by + 1), 1, MOST_CELLS);
    if (!columns || !rows) return std::nullopt;
    return PictureSize{*columns, *rows, 100};
}

bool pixel_size_known(const TerminalSize& size) { return size.width_px > 0 && size.height_px > 0; }

Placement place_picture(const TerminalSize& size, bool pixel_graphics, const PictureSize& wanted) {
    // Cells are taken as twice as tall as wide unless the terminal says otherwise.
    const long long cell_width = pixel_size_known(size) ? std::max(1, size.width_px / size.columns) : 1;
    const long long cell_height = pixel_size_known(size) ? std::max(1, size.height_px / size.rows) : 2;
    // Graphics move the cursor below themselves: the last row stays free.
    const int usable_rows = std::max(1, size.rows - (pixel_graphics ? 1 : 0));
    const int usable_columns = std::max(1, size.columns);
    // The room the wanted size leaves.
    int room_rows = std::max(1, usable_rows * wanted.percent / 100);
    int room_columns = std::max(1, usable_columns * wanted.percent / 100);
    if (wanted.rows > 0) room_rows = std::min(room_rows, wanted.rows);
    if (wanted.columns > 0) room_columns = std::min(room_columns, wanted.columns);
    // columns * cell_width : rows * cell_height = 4 : 3, rounded to the nearest cell.
    long long rows = room_rows;
    long long columns = (rows * 4 * cell_height * 2 + 3 * cell_width) / (6 * cell_width);
    if (columns > room_columns) {
        columns = room_columns;
        rows = std::clamp((columns * 3 * cell_width * 2 + 4 * cell_height) / (8 * cell_height), 1LL,
                          static_cast<long long>(room_rows));
    }
    columns = std::max(1LL, columns);
    return {static_cast<int>((usable_columns - columns) / 2), static_cast<int>((usable_rows - rows) / 2),
            static_cast<int>(columns), static_cast<int>(rows)};
}

Placement place_unscaled_pixels(const TerminalSize& size, const PictureSize& wanted) {
    const int cell_width = std::max(1, size.width_px / std::max(1, size.columns));
    const int cell_height = std::max(1, size.height_px / std::max(1, size.rows));
    // A terminal no larger than the most pixels, plus the free last row.
    const int columns = std::clamp(MAX_SENT_WIDTH / cell_width, 1, std::max(1, size.columns));
    const int rows = std::clamp(MAX_SENT_HEIGHT / cell_height + 1, 1, std::max(1, size.rows));
    // The wanted size is of the whole terminal, not of this part of it.
    PictureSize room = wanted;
    room.percent = 100;
    if (wanted.percent < 100) {
        room.columns = std::max(1, std::max(1, size.columns) * wanted.percent / 100);
        room.rows = std::max(1, std::max(1, size.rows - 1) * wanted.percent / 100);
    }
    Placement placed = place_picture({columns, rows, columns * cell_width, rows * cell_height}, true, room);
    placed.left = (std::max(1, size.columns) - placed.columns) / 2;
    placed.top = (std::max(1, size.rows - 1) - placed.rows) / 2;
    return placed;
}

}  // namespace vornikalo::platform::terminal_screen

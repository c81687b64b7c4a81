// Block symbols written cell by cell: only the cells that differ from what
// the terminal already shows, each reached by the shortest cursor move, in
// the colours that need the fewest escapes.
//
// In 24-bit and 256 colours a cell may also look a little other than the one
// chafa chose, where that saves bytes and the eye cannot tell: every cell is
// weighed against the picture on the 8 x 8 sub-pixels that block symbols are
// drawn on, by the squared colour distance summed over them and by its mean
// colour against the picture's there. A cell already on the screen stays,
// and a changed one is written in the pen's colours or with one of them,
// when that cell is about as close to the picture as the one chafa chose:
// - its distance exceeds the chosen one's by no more than LEEWAY_PERCENT of
//   it (busy places hide more) plus LEEWAY_STEPS on every sub-pixel and
//   channel;
// - and its mean colour is within LEEWAY_MEAN_STEPS on every channel of the
//   chosen one's (so no faint trace is left on an even sky).
// The comparison is always with the picture of the moment, so nothing
// strays further over the frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal_layout.h"
#include "terminal/terminal_output.h"

namespace vornikalo::platform::terminal_screen {

// A colour as libchafa's canvas reads it back: packed 0xRRGGBB in full
// colour, else a palette index; DEFAULT_COLOUR is the terminal's own.
using CellColour = std::int32_t;
constexpr CellColour DEFAULT_COLOUR = -1;
constexpr CellColour UNKNOWN_COLOUR = -2;  // the terminal's pen, not known
constexpr CellColour ANY_COLOUR = -3;      // a space's foreground, which does not show

// One character cell of block symbols.
struct Cell {
    char32_t symbol = 0;  // 0: not known to be on the screen
    CellColour foreground = DEFAULT_COLOUR;
    CellColour background = DEFAULT_COLOUR;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell as it shows: one colour is always a space on that background, so
// that cells which look the same compare equal.
Cell shown_as(char32_t symbol, CellColour foreground, CellColour background, Colours colours);

// The colours the terminal writes the next symbol in.
struct Pen {
    CellColour foreground = UNKNOWN_COLOUR, background = UNKNOWN_COLOUR;
};

// The terminal as the cell writer last left it.
struct SymbolScreen {
    Placement placement{};
    std::vector<Cell> cells;  // the placement's cells, row by row
    Pen pen;
    int cursor_row = -1, cursor_column = -1;  // -1: not known
};

// How a cell may look other than wanted, to save bytes.
class CellLeeway {
public:
    virtual ~CellLeeway() = default;
    // Whether the cell on the screen may stay in wanted's place.
    virtual bool may_stay(std::size_t index, const Cell& shown, const Cell& wanted) const = 0;
    // The cell to write in wanted's place with this pen.
    virtual Cell cheapest(std::size_t index, const Cell& wanted, const Pen& pen) const = 0;
};

// Appends what turns the placement's cells on the screen into wanted (the
// placement's cells row by row): only the cells that differ, reached by the
// shortest cursor move, or by writing again the few unchanged cells in
// between where that is shorter. Updates screen to match; a screen whose
// cells do not fit the placement is taken as unknown. Returns how many cells
// were written for a change.
std::size_t append_changed_cells(const std::vector<Cell>& wanted, const Placement& placement, int terminal_columns,
                                 Colours colours, SymbolScreen& screen, std::string& out,
                                 const CellLeeway* leeway = nullptr);

// Appends a number in decimal, and the escape that moves the cursor to a
// cell (counted from 0).
void append_number(std::string& out, long long value);
void append_cursor_to(std::string& out, int row, int column);

// The bytes that write the cell at the cursor with this pen.
std::size_t cell_bytes(const Cell& cell, const Pen& pen, Colours colours);

// The leeway, in steps of 255 of a colour channel.
constexpr int LEEWAY_PERCENT = 25;
constexpr int LEEWAY_STEPS = 4;
constexpr int LEEWAY_MEAN_STEPS = 6;

// Colour channels summed over sub-pixels.
struct RgbSum {
    long long red = 0, green = 0, blue = 0;
    RgbSum& operator+=(const RgbSum& other) {
        red += other.red;
        green += other.green;
        blue += other.blue;
        return *this;
    }
};

// The leeway of the picture itself, in 24-bit or 256 colours with block
// symbols (nothing else is weighed: ASCII shapes are the font's).
class PictureLeeway : public CellLeeway {
public:
    // The shapes weighed: the space, the full block, the halves, eighths and quadrants.
    static constexpr std::size_t SHAPE_COUNT = 30;

    explicit PictureLeeway(Colours colours);
    static bool applies(Colours colours, bool ascii);

    // Takes the picture (320 x 200 ARGB pixels, kept until the next
    // measure) as the placement's cells cover it.
    void measure(const std::uint32_t* pixels, const Placement& placement);

    bool may_stay(std::size_t index, const Cell& shown, const Cell& wanted) const override;
    Cell cheapest(std::size_t index, const Cell& wanted, const Pen& pen) const override;

    // The cell's squared distance from the picture, or -1 for a shape or
    // colour that cannot be weighed.
    long long distance(std::size_t index, const Cell& cell) const;

private:
    // A cell against the picture: the squared distance, and how far the
    // cell's mean colour is from the picture's there (summed over the
    // sub-pixels, the farthest channel); -1: cannot be weighed.
    struct Weight {
        long long distance = -1, mean_offset = -1;
    };
    Weight weigh(std::size_t index, const Cell& cell) const;
    static bool about_as_close(const Weight& candidate, const Weight& best);

    // One cell's sub-pixels summed: their colours under each shape's
    // foreground and in all, and their squared lengths.
    struct Sums {
        RgbSum covered[SHAPE_COUNT], all;
        long long squares = 0;
    };
    static Weight weigh_shape(const Sums& sums, int shape, const std::optional<RgbSum>& foreground,
                              const RgbSum& background);
    const Sums& sums_of(std::size_t index) const;

    Colours colours_;
    const std::uint32_t* pixels_ = nullptr;
    Placement placement_{};
    std::vector<int> source_columns_, source_rows_;  // the picture's column, and row's start, of each sub-pixel
    mutable std::vector<Sums> sums_;
    mutable std::vector<bool> summed_;
};

}  // namespace vornikalo::platform::terminal_screen

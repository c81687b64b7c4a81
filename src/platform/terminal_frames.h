// The bytes that draw each picture in the terminal, as little as shows it.
//
// Block symbols: libchafa chooses every cell's symbol and colours on a canvas
// as large as the placement; the canvas is read back cell by cell and only
// the cells that differ from what the terminal already shows are written,
// with the colour escapes and cursor moves that take the fewest bytes.
//
// Pixel graphics, never more than 640 x 400 pixels: the picture enlarged by
// whole pixels to twice its size (or as it is, where the terminal shows it
// smaller), then
// - kitty: its RGB, zlib-compressed (o=z), placed over the placement's
//   columns and rows (c=, r=), the terminal scaling it;
// - iTerm2: a palette PNG, placed in the same way (width=, height=);
// - sixel: drawn by libchafa at the pixel size it is shown with, which the
//   terminal cannot scale, so its placement is kept within 640 x 400 pixels.
// A picture the same as the last one sends nothing.
//
// Every frame that sends anything is wrapped in the marks of synchronized
// output (DEC private mode 2026), so a terminal that knows them shows no
// half-drawn frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_layout.h"
#include "platform/terminal_output.h"
#include "platform/vga_palette.h"

struct ChafaCanvas;

namespace vornikalo::platform::terminal_screen {

constexpr std::string_view BEGIN_SYNCHRONIZED = "\x1b[?2026h";
constexpr std::string_view END_SYNCHRONIZED = "\x1b[?2026l";

// A colour as libchafa's canvas reads it back: packed 0xRRGGBB in full
// colour, else a palette index; DEFAULT_COLOUR is the terminal's own.
using CellColour = std::int32_t;
constexpr CellColour DEFAULT_COLOUR = -1;
constexpr CellColour UNKNOWN_COLOUR = -2;  // the terminal's pen, not known
constexpr CellColour ANY_COLOUR = -3;      // a space's foreground, which does not show

// One character cell of block symbols. A cell of one colour is always kept
// as a space on that background, however the canvas drew it.
struct Cell {
    char32_t symbol = 0;  // 0: not known to be on the screen
    CellColour foreground = DEFAULT_COLOUR;
    CellColour background = DEFAULT_COLOUR;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The colours the terminal writes the next symbol in.
struct Pen {
    CellColour foreground = UNKNOWN_COLOUR, background = UNKNOWN_COLOUR;
};

// The terminal as the symbol writer last left it.
struct SymbolScreen {
    std::vector<Cell> cells;  // the placement's cells, row by row
    Pen pen;
    int cursor_row = -1, cursor_column = -1;  // -1: not known
};

// Appends what turns the placement's cells on the screen into wanted (the
// placement's cells row by row): only the cells that differ, each reached by
// the shortest cursor move, or by writing again the few unchanged cells in
// between where that is shorter. Updates screen to match; a screen whose
// cells do not fit the placement is taken as unknown.
void append_changed_cells(const std::vector<Cell>& wanted, const Placement& placement, int terminal_columns,
                          Colours colours, SymbolScreen& screen, std::string& out);

// How a picture was written.
struct FrameCounts {
    Graphics graphics = Graphics::symbols;  // what it was drawn with
    std::size_t cells_changed = 0;          // block symbols: the cells written for a change
};

class FrameWriter {
public:
    explicit FrameWriter(const Output& output);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Appends the bytes that bring the terminal, of this size, from the last
    // picture written to this one (320 x 200 palette indices); nothing when
    // it would look the same.
    FrameCounts write(const std::uint8_t* picture, const ArgbPalette& palette, const TerminalSize& size,
                      std::string& out);

    // The screen no longer shows what was last written (it was left and
    // taken again): the next picture is drawn whole on a cleared screen.
    void forget_screen();

    // What takes the writer's images off the screen before it is left.
    std::string_view clean_up() const;

    // What a terminal of this size gets: sixel falls back to symbols
    // without the cell's size in pixels.
    Graphics graphics_for(const TerminalSize& size) const;

private:
    void start_layout(const TerminalSize& size);
    void write_symbols(const std::uint32_t* pixels, std::string& body, FrameCounts& counts);
    void write_pixels(const std::uint8_t* picture, const ArgbPalette& palette, const std::uint32_t* pixels,
                      std::string& body);
    int enlargement() const;

    Output output_;
    Graphics graphics_ = Graphics::symbols;
    TerminalSize size_{};
    bool layout_known_ = false;
    bool screen_known_ = false;
    Placement placement_{};
    ChafaCanvas* canvas_ = nullptr;
    SymbolScreen symbols_;
    std::vector<Cell> wanted_;
    std::vector<std::uint32_t> pixels_, last_pixels_, enlarged_;
    std::vector<std::uint8_t> image_, packed_;
    std::string encoded_;
};

}  // namespace vornikalo::platform::terminal_screen

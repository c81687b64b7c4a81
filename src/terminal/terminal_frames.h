// The bytes that draw each picture in the terminal, as little as shows it.
//
// Block symbols: libchafa chooses every cell's symbol and colours on a canvas
// as large as the placement, from the picture's own colours (the median of
// each cell's, not their mean); the canvas is read back cell by cell and
// only the cells that differ from what the terminal already shows are
// written (terminal_cells.h).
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
//
// Inside tmux, the escapes of kitty and sixel pictures go through tmux's
// passthrough (ESC P tmux; the escape with every ESC doubled, ESC \) to the
// terminal outside, which needs tmux's allow-passthrough on; tmux would
// otherwise take kitty's escapes for the pane's title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_cells.h"
#include "terminal/terminal_layout.h"
#include "terminal/terminal_output.h"
#include "platform/platform.h"
#include "host/pixels.h"

struct ChafaCanvas;
struct ChafaTermInfo;

namespace vornikalo::platform::terminal_screen {

constexpr std::string_view BEGIN_SYNCHRONIZED = "\x1b[?2026h";
constexpr std::string_view END_SYNCHRONIZED = "\x1b[?2026l";

// The first place at or after position where bytes (written from their
// start) can stop without cutting an escape sequence or a UTF-8 character
// in half; bytes.size() when none is before their end.
std::size_t escape_boundary(std::string_view bytes, std::size_t position);

// How a picture was written.
struct FrameCounts {
    Graphics graphics = Graphics::symbols;  // what it was drawn with
    std::size_t cells_changed = 0;          // block symbols: the cells written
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
    FrameCounts write(const std::uint8_t* picture, const PixelPalette& palette, const TerminalSize& size,
                      std::string& out);

    // The screen no longer shows what was last written (it was left and
    // taken again): the next picture is drawn whole on a cleared screen.
    void forget_screen();

    // What takes the writer's images off the screen before it is left.
    std::string_view clean_up() const { return clean_up_; }

    // Inside tmux's passthrough: the pane's top and left cell in the
    // terminal outside; the next picture is drawn whole.
    void move_pane(int top, int left);

    // Appends what ends a frame of which only written (whole escapes) has
    // gone: a kitty image sent in pieces gets its last piece.
    void end_cut_frame(std::string_view written, std::string& out) const;

    // What a terminal of this size gets: sixel falls back to symbols
    // without the cell's size in pixels.
    Graphics graphics_for(const TerminalSize& size) const;

    // Block symbols: the cells libchafa chose for the last picture, row by
    // row, before the leeway.
    const std::vector<Cell>& chosen_cells() const { return wanted_; }
    // Block symbols: the cells as the terminal shows them now.
    const SymbolScreen& shown_cells() const { return symbols_; }

private:
    void start_layout(const TerminalSize& size);
    void write_symbols(const std::uint32_t* pixels, std::string& body, FrameCounts& counts);
    void write_pixels(const std::uint8_t* picture, const PixelPalette& palette, const std::uint32_t* pixels,
                      std::string& body);
    int enlargement() const;

    // Appends a pixel picture's escape, inside tmux's passthrough where asked.
    void append_graphics(std::string& out, std::string_view escape) const;

    Output output_;
    std::string clean_up_;
    Graphics graphics_ = Graphics::symbols;
    TerminalSize size_{};
    bool layout_known_ = false;
    bool screen_known_ = false;
    Placement placement_{};
    ChafaCanvas* canvas_ = nullptr;
    ChafaTermInfo* sequences_ = nullptr;
    SymbolScreen symbols_;
    PictureLeeway leeway_;
    std::vector<Cell> wanted_;
    std::vector<std::uint32_t> pixels_, last_pixels_, enlarged_;
    std::vector<std::uint8_t> image_, packed_;
    std::string encoded_;
};

}  // namespace vornikalo::platform::terminal_screen

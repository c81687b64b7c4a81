// The bytes of the terminal back end's frames, read back as a terminal reads
// them: a small terminal below follows the escapes the writer uses (cursor
// moves, colours, the pending wrap at the last column) so that what the
// screen shows after every frame can be compared with what was meant. Block
// symbols: only changed cells are written and the screen ends up as wanted
// in every colour mode; the leeway leaves nothing that strays from the
// picture. Pixel graphics: kitty's zlib-compressed RGB and iTerm2's PNG
// decode back to the picture, enlarged twice and placed by cells; sixel stays
// within 640 x 400 pixels.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "terminal/terminal_cells.h"
#include "terminal/terminal_frames.h"
#include "host/pixels.h"

namespace vornikalo::platform::terminal_screen {
namespace {

// ---- A terminal that reads the escapes the writer uses.

class Terminal {
public:
    Terminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {
        for (Cell& cell : cells_) cell = {U' ', DEFAULT_COLOUR, DEFAULT_COLOUR};
    }

    // Cursor, pen and cells outlive the call, so a test can feed one frame after another and see
    // their sum. Each escape must lie whole within one call. An ASSERT that fails only returns
    // from here, leaving the remaining bytes unread while the caller runs on.
    void read(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                // A CSI sequence runs up to its first byte in 0x40..0x7e; what stands between the
                // bracket and that byte is passed on as parameters.
                std::size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                ASSERT_LT(end, bytes.size()) << "an escape cut short";
                csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
            } else if (c == 0x1b && i + 1 < bytes.size() && (bytes[i + 1] == '_' || bytes[i + 1] == 'P')) {
                // Graphics strings are skipped as a whole and only counted: their payload must not
                // reach put(), where it would be drawn as text.
                const std::size_t end = bytes.find("\x1b\\", i + 2);
                ASSERT_NE(end, std::string_view::npos);
                ++images;
                i = end + 2;
            } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == ']') {
                const std::size_t end = bytes.find('\a', i + 2);
                ASSERT_NE(end, std::string_view::npos);
                ++images;
                i = end + 1;
            } else if (c == 0x18) {
                // CAN draws nothing and moves nothing, so it is passed over here before the check
                // below would reject it as a control character.
                ++i;
            } else {
                // An ESC that opens none of the sequences above ends up here too and fails, since
                // 0x1b is below 0x20.
                ASSERT_GE(c, 0x20) << "a control character " << int{c} << " in the picture";
                char32_t symbol = c;
                std::size_t length = 1;
                if (c >= 0xf0) {
                    symbol = c & 0x07, length = 4;
                } else if (c >= 0xe0) {
                    symbol = c & 0x0f, length = 3;
                } else if (c >= 0xc0) {
                    symbol = c & 0x1f, length = 2;
                }
                // Each continuation byte adds six bits. For U+2584, sent as e2 96 84, the lead
                // byte leaves 2, then 2 << 6 | 0x16 is 0x96, and 0x96 << 6 | 0x04 is 0x2584.
                for (std::size_t k = 1; k < length; ++k) symbol = symbol << 6 | (bytes[i + k] & 0x3f);
                put(symbol);
                ++symbols_written;
                i += length;
            }
        }
    }

    // Row and column count from 0, while the escapes count from 1. Nothing checks the range here,
    // so callers must stay inside the terminal.
    const Cell& at(int row, int column) const { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }

    // The count covers every symbol put on the screen, also one that repeats what the cell already
    // shows. Tests set it back to 0 to count a single frame.
    int symbols_written = 0, images = 0;

private:
    // A symbol in the last column leaves the cursor on that column with a wrap pending; only the
    // next symbol moves it to the following row. On the bottom row there is no scrolling: the
    // cursor goes back to column 0 of that same row and overwrites it.
    void put(char32_t symbol) {
        if (wrap_pending_) {
            column_ = 0;
            row_ = std::min(row_ + 1, rows_ - 1);
            wrap_pending_ = false;
        }
        cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = {symbol, foreground_, background_};
        if (column_ == columns_ - 1)
            wrap_pending_ = true;
        else
            ++column_;
    }

    void csi(std::string_view parameters, char final) {
        // Returning before the pending wrap is cleared means that a sequence such as ESC [?2026h
        // alters neither the cells nor the cursor.
        if (!parameters.empty() && parameters[0] == '?') return;  // private modes
        std::vector<int> numbers;
        std::size_t start = 0;
        // The comparison is <= so that empty parameters still give one entry: "" becomes {0},
        // "3;8" becomes {3, 8}. That lets a bare ESC [m act as a reset and a bare ESC [H go to the
        // corner.
        while (start <= parameters.size()) {
            const std::size_t end = std::min(parameters.find(';', start), parameters.size());
            numbers.push_back(end > start ? std::stoi(std::string(parameters.substr(start, end - start))) : 0);
            start = end + 1;
        }
        // A missing parameter and a 0 both take the default, so ESC [C moves by one cell just as
        // ESC [1C does.
        const auto number = [&numbers](std::size_t k, int otherwise) {
            return k < numbers.size() && numbers[k] > 0 ? numbers[k] : otherwise;
        };
        // Colour escapes clear the wrap here as well. After a colour change at the last column the
        // next symbol would land on that same column again, so a writer that counted on the wrap
        // surviving the change would fail the comparison.
        wrap_pending_ = false;
        switch (final) {
            case 'H':
                // Positions are sent counting from 1: ESC [3;8H sets row 2 and column 7. Values
                // past the edge are clamped to it.
                row_ = std::clamp(number(0, 1) - 1, 0, rows_ - 1);
                column_ = std::clamp(number(1, 1) - 1, 0, columns_ - 1);
                break;
            case 'C': column_ = std::min(column_ + number(0, 1), columns_ - 1); break;
            case 'J':
                // The whole screen is cleared whatever the parameter, and the cursor stays. The
                // cells take the pen's current background, which is why a colour reset has to come
                // before the clear if the screen is to end up in the default colour.
                for (Cell& cell : cells_) cell = {U' ', DEFAULT_COLOUR, background_};
                break;
            case 'm': colours(numbers); break;
            default: ADD_FAILURE() << "an escape the writer should not use: " << final;
        }
    }

    // One escape may carry several settings, which are applied from left to right. A colour is
    // kept as 0xRRGGBB when it came as three channels and as a palette index otherwise; nothing in
    // the value tells the two apart, so a test must stay within one colour mode.
    void colours(const std::vector<int>& numbers) {
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const int n = numbers[k];
            if (n == 0) {
                foreground_ = background_ = DEFAULT_COLOUR;
            } else if ((n == 38 || n == 48) && k + 1 < numbers.size()) {
                CellColour& colour = n == 38 ? foreground_ : background_;
                // After 38 or 48, a 2 announces three channels and anything else a single index.
                // 38;2;16;32;48 gives 0x102030. The extra step of k skips the numbers used, which
                // would otherwise be read as settings of their own.
                if (numbers[k + 1] == 2) {
                    colour = numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4];
                    k += 4;
                } else {
                    colour = numbers[k + 2];
                    k += 2;
                }
            } else if (n == 39) {
                foreground_ = DEFAULT_COLOUR;
            } else if (n == 49) {
                background_ = DEFAULT_COLOUR;
            } else if (n >= 30 && n <= 37) {
                foreground_ = n - 30;
            } else if (n >= 40 && n <= 47) {
                background_ = n - 40;
            } else if (n >= 90 && n <= 97) {
                // The bright colours follow the eight plain ones, so 90 becomes 8 and 97 becomes
                // 15.
                foreground_ = n - 90 + 8;
            } else if (n >= 100 && n <= 107) {
                background_ = n - 100 + 8;
            } else {
                ADD_FAILURE() << "a colour parameter the writer should not use: " << n;
            }
        }
    }

    int columns_, rows_;
    std::vector<Cell> cells_;
    // The cursor counts from 0 and starts in the top left corner.
    int row_ = 0, column_ = 0;
    bool wrap_pending_ = false;
    CellColour foreground_ = DEFAULT_COLOUR, background_ = DEFAULT_COLOUR;
};

// The placement's cells as the terminal shows them, as the writer compares them.
std::vector<Cell> shown_cells(const Terminal& terminal, const Placement& placement, Colours colours) {
    std::vector<Cell> cells;
    for (int row = 0; row < placement.rows; ++row)
        for (int column = 0; column < placement.columns; ++column) {
            const Cell& cell = terminal.at(placement.top + row, placement.left + column);
            // random_cells builds its cells with the same shown_as, so both sides of a comparison
            // are in the same form.
            cells.push_back(shown_as(cell.symbol, cell.foreground, cell.background, colours));
        }
    return cells;
}

// ---- Cells written for a change.

// Cells of a few symbols and colours (so that pens repeat), some of one colour.
std::vector<Cell> random_cells(std::mt19937& random, std::size_t count, Colours colours) {
    static constexpr char32_t symbols[] = {U' ', U'\u2580', U'\u2584', U'\u2596', U'\u258c', U'x'};
    // Four colours per mode, each valid there. Full colour takes multiples of 0x3f2a11 up to
    // 0xbd7e33, with no carry between channels; the 256 colours take 16, 66, 116 and 166, clear of
    // the first sixteen; the sixteen take 0, 5, 10 and 15, from both the plain and the bright
    // half.
    const auto colour = [&random, colours]() -> CellColour {
        const int pick = static_cast<int>(random() % 4);
        switch (colours) {
            case Colours::full: return pick == 0 ? 0 : pick * 0x3f2a11;
            case Colours::indexed256: return 16 + pick * 50;
            case Colours::sixteen: return pick * 5;
            default: return pick;
        }
    };
    std::vector<Cell> cells(count);
    // The order in which the three arguments are evaluated is not fixed by the language, so one
    // seed may give other cells with another compiler. Tests must compare with the cells generated
    // here, not with written-out ones.
    for (Cell& cell : cells) cell = shown_as(symbols[random() % 6], colour(), colour(), colours);
    return cells;
}

struct CellsCase {
    Colours colours;
    Placement placement;
    // The width of the whole terminal, not of the placement. The writer needs it to know when a
    // symbol lands in the last column and leaves a wrap pending.
    int terminal_columns;
};

TEST(TerminalCells, ScreenEndsAsWantedWritingOnlyChanges) {
    const CellsCase cases[] = {
        {Colours::full, {2, 1, 6, 3}, 10},
        {Colours::indexed256, {2, 1, 6, 3}, 10},
        {Colours::sixteen, {0, 0, 7, 4}, 7},  // the last column: the cursor waits to wrap
        {Colours::eight, {3, 2, 4, 4}, 7},
        {Colours::none, {1, 0, 9, 2}, 10},
    };
    for (const CellsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "colour mode " << static_cast<int>(c.colours) << ", placement at "
                                          << c.placement.left << ", " << c.placement.top);
        std::mt19937 random(7);
        // One row more than the placement needs, so that a stray wrap below its last row hits a
        // cell that the check for untouched cells looks at.
        Terminal terminal(c.terminal_columns, c.placement.top + c.placement.rows + 1);
        // What the writer believes the terminal shows. It has to be the same object for all frames
        // sent to one terminal, because each call works out its changes against it and brings it
        // up to date.
        SymbolScreen screen;
        const std::size_t count = static_cast<std::size_t>(c.placement.columns * c.placement.rows);
        std::vector<Cell> wanted = random_cells(random, count, c.colours);
        // Nothing is known of the screen before the first frame, so every cell counts as changed
        // there.
        std::size_t differing = count;
        for (int frame = 0; frame < 40; ++frame) {
            std::string out;
            const std::size_t written = append_changed_cells(wanted, c.placement, c.terminal_columns, c.colours, screen, out);
            terminal.symbols_written = 0;
            terminal.read(out);
            if (c.colours == Colours::none) {
                // Without colours only the symbols show.
                const std::vector<Cell> shown = shown_cells(terminal, c.placement, c.colours);
                for (std::size_t k = 0; k < count; ++k) ASSERT_EQ(shown[k].symbol, wanted[k].symbol) << "cell " << k;
            } else {
                ASSERT_EQ(shown_cells(terminal, c.placement, c.colours), wanted) << "after frame " << frame;
            }
            // The changed cells, and at most a few unchanged ones between them written again.
            EXPECT_EQ(written, differing) << "frame " << frame;
            // More symbols than changes may be sent, since repeating an unchanged cell can be
            // shorter than moving the cursor past it. The returned count leaves such repeats out.
            EXPECT_GE(terminal.symbols_written, static_cast<int>(written));
            // Nothing outside the placement is touched.
            for (int row = 0; row < c.placement.top + c.placement.rows + 1; ++row)
                for (int column = 0; column < c.terminal_columns; ++column)
                    if (row < c.placement.top || row >= c.placement.top + c.placement.rows || column < c.placement.left ||
                        column >= c.placement.left + c.placement.columns) {
                        ASSERT_EQ(terminal.at(row, column).symbol, U' ') << "at " << row << ", " << column;
                    }
            // The next frame changes a few cells.
            std::vector<Cell> changes = random_cells(random, count, c.colours);
            // About a quarter of the cells get a new value. One that happens to equal the old
            // value is not a change, so it must not be counted, or the comparison with the
            // writer's count would fail in the next round.
            differing = 0;
            for (std::size_t k = 0; k < count; ++k) {
                if (random() % 4 != 0) continue;
                differing += changes[k] == wanted[k] ? 0 : 1;
                wanted[k] = changes[k];
            }
        }
    }
}

TEST(TerminalCells, UnchangedCellsAreNotWritten) {
    const Placement placement{0, 0, 20, 5};
    std::mt19937 random(3);
    std::vector<Cell> wanted = random_cells(random, 100, Colours::full);
    SymbolScreen screen;
    std::string out;
    // All 20 x 5 cells are sent, as the screen starts out unknown.
    EXPECT_EQ(append_changed_cells(wanted, placement, 80, Colours::full, screen, out), 100u);
    out.clear();
    EXPECT_EQ(append_changed_cells(wanted, placement, 80, Colours::full, screen, out), 0u);
    EXPECT_EQ(out, "");
    // One cell changes in the middle: it alone is written, where the cursor is moved.
    wanted[47] = {U'\u2584', 0x102030, 0x405060};
    // At this point out is still empty, so the first read does nothing. The terminal starts blank
    // and sees only the single change, not the hundred cells before it.
    Terminal terminal(80, 5);
    terminal.read(out);
    EXPECT_EQ(append_changed_cells(wanted, placement, 80, Colours::full, screen, out), 1u);
    terminal.read(out);
    EXPECT_EQ(terminal.symbols_written, 1);
    // Cell 47 is 2 * 20 + 7, the third row and eighth column counting from 1. Both colours share
    // one escape, 0x102030 as 16;32;48 and 0x405060 as 64;80;96, followed by the three bytes of
    // U+2584.
    EXPECT_EQ(out, "\x1b[3;8H\x1b[38;2;16;32;48;48;2;64;80;96m\xe2\x96\x84");
    // A screen of another size is not known: everything is written.
    out.clear();
    // The cells and their number are the same as before, only the shape differs. Comparing the
    // count alone would therefore take the screen as known and write nothing.
    EXPECT_EQ(append_changed_cells(wanted, {0, 0, 10, 10}, 80, Colours::full, screen, out), 100u);
}

TEST(TerminalCells, ShortestWayToTheNextChange) {
    const Placement placement{0, 0, 12, 1};
    // A space shows only its background, so its foreground is left open. The expected bytes below
    // accordingly set a background alone.
    const Cell black{U' ', ANY_COLOUR, 0};
    std::vector<Cell> wanted(12, black);
    SymbolScreen screen;
    std::string out;
    // This call only makes the screen known as black, so that the next ones send differences; its
    // bytes are thrown away.
    append_changed_cells(wanted, placement, 80, Colours::full, screen, out);
    const Cell white{U' ', ANY_COLOUR, 0xffffff};
    // Cells 0 and 2 change: the unchanged black cell between them would
    // cost two colour changes, more than a move of three bytes. Cells 5 and
    // 11 change: a move over five cells.
    wanted[0] = wanted[2] = wanted[5] = wanted[11] = white;
    out.clear();
    append_changed_cells(wanted, placement, 80, Colours::full, screen, out);
    // Each symbol moves the cursor on by one. From 1 to cell 2 is a single step, whose count is
    // left out; from 3 to cell 5 are two and from 6 to cell 11 five. The colour is set once, as
    // all four cells share it.
    EXPECT_EQ(out, "\x1b[H\x1b[48;2;255;255;255m \x1b[C \x1b[2C \x1b[5C ");
    // In the pen's colour the cell between (2) is written again instead.
    wanted[1] = wanted[3] = wanted[4] = white;
    Cell grey = white;
    grey.background = 0x808080;
    wanted[0] = grey;
    out.clear();
    append_changed_cells(wanted, placement, 80, Colours::full, screen, out);
    // Cell 2 is white already, but with the pen white after cell 1 a repeated space costs one byte
    // against three for a move. Cells 1 to 4 thus go out as four spaces in a row, and cell 11,
    // unchanged, is not reached.
    EXPECT_EQ(out, "\x1b[H\x1b[48;2;128;128;128m \x1b[48;2;255;255;255m    ");
}

// ---- The leeway.

// A picture of two colours: the left half of every cell's area in one, the
// right in the other, over a placement of 32 x 10 cells (each 10 x 20 pixels).
std::vector<std::uint32_t> halves_picture(std::uint32_t left, std::uint32_t right) {
    // The picture has one byte per pixel, so its size in bytes is also the number of pixels needed
    // here.
    std::vector<std::uint32_t> pixels(PICTURE_BYTES);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) pixels[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] = x % 10 < 5 ? left : right;
    return pixels;
}

TEST(TerminalCells, LeewayWeighsCellsAgainstThePicture) {
    const Placement placement{0, 0, 32, 10};
    PictureLeeway leeway(Colours::full);
    const std::vector<std::uint32_t> pixels = halves_picture(0xff204060, 0xff000000);
    // The distances below refer to the picture measured last, so this has to come first. Every
    // cell holds the same pattern; number 3 merely stands for any of them.
    leeway.measure(pixels.data(), placement);
    const Cell exact{U'\u258c', 0x204060, 0x000000};  // the left half
    EXPECT_EQ(leeway.distance(3, exact), 0);
    // A space on black: the left half's 32 sub-pixels are off by the colour.
    EXPECT_EQ(leeway.distance(3, {U' ', ANY_COLOUR, 0}), 32LL * (0x20 * 0x20 + 0x40 * 0x40 + 0x60 * 0x60));
    // The negative answer is no distance. Code that looks for small distances must test for it
    // first, or an unknown shape would pass for the best one.
    EXPECT_EQ(leeway.distance(3, {U'x', 0x204060, 0}), -1);  // a shape it does not know

    struct StayCase {
        const char* what;
        Cell shown;
        bool stays;
    };
    // The wanted cell fits the picture exactly, so a leeway that is a share of its error would
    // allow nothing; what may stay rests on a fixed allowance. Two steps in every channel of the
    // left half cost 32 * 3 * 4 = 384, a background of 0x0c on the right half 32 * 3 * 144 =
    // 13824.
    const StayCase stays[] = {
        {"the same", exact, true},
        {"a colour two steps off", {U'\u258c', 0x224262, 0x000000}, true},
        {"a faint background on the black half", {U'\u258c', 0x204060, 0x0c0c0c}, false},
        {"the other half", {U'\u2590', 0x204060, 0x000000}, false},
        {"the left three eighths", {U'\u258d', 0x204060, 0x000000}, false},
    };
    for (const StayCase& c : stays) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(leeway.may_stay(3, c.shown, exact), c.stays);
    }

    // A pen a step away from the wanted colours needs no colour escape.
    const Pen near{0x214161, 0x010101};
    // The answer keeps the wanted shape but takes the pen's colours, each channel one step off.
    // What is left to send is the symbol itself, the three UTF-8 bytes of U+258C.
    const Cell cheap = leeway.cheapest(3, exact, near);
    EXPECT_EQ(cheap, (Cell{U'\u258c', 0x214161, 0x010101}));
    EXPECT_EQ(cell_bytes(cheap, near, Colours::full), 3u);
    // A pen far from them does not do.
    const Pen far{0xffffff, 0x800000};
    // When the pen's colours stray too far, the wanted cell comes back unaltered and its colour
    // escape has to be paid for.
    EXPECT_EQ(leeway.cheapest(3, exact, far), exact);
    EXPECT_FALSE(PictureLeeway::applies(Colours::sixteen, false));
    EXPECT_FALSE(PictureLeeway::applies(Colours::full, true));
}

// ---- Whole frames.

PixelPalette test_palette() {
    // The blue channel equals the index, so all 256 entries differ and a wrong index shows up as a
    // wrong colour. Entry 100, for example, is 0xff748c64.
    PixelPalette palette{};
    for (std::size_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000u | static_cast<std::uint32_t>((i * 37) % 256) << 16 |
                     static_cast<std::uint32_t>((i * 91) % 256) << 8 | static_cast<std::uint32_t>(i);
    palette[0] = 0xff000000u;
    return palette;
}

// Frame k of a small scene: a black sky, a block that moves, falling dots.
std::vector<std::uint8_t> scene(int k) {
    // The result depends on k alone, so calling it twice gives the same picture, which the tests
    // rely on when they compare writers. The block moves right by 3 pixels a frame, in diagonal
    // stripes of the indices 100 to 107.
    std::vector<std::uint8_t> picture(PICTURE_BYTES, 0);
    for (int y = 40; y < 140; ++y)
        for (int x = 60 + 3 * k; x < 140 + 3 * k; ++x)
            picture[static_cast<std::size_t>(y * SCREEN_WIDTH + x % SCREEN_WIDTH)] =
                static_cast<std::uint8_t>(100 + (x + y) / 16 % 8);
    for (int flake = 0; flake < 40; ++flake) {
        // A dot keeps its column and falls 4 pixels a frame, coming back in at the top. The dots
        // are drawn after the block and so lie over it.
        const int x = (flake * 53) % SCREEN_WIDTH, y = (flake * 29 + 4 * k) % SCREEN_HEIGHT;
        picture[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] = 15;
    }
    return picture;
}

// What a terminal shows in the placement after reading bytes.
std::vector<Cell> drawn(const Output& output, const TerminalSize& size, const std::string& bytes) {
    // The terminal starts blank at every call, so bytes must hold everything sent since the writer
    // began, not just the latest frame.
    Terminal terminal(size.columns, size.rows);
    terminal.read(bytes);
    return shown_cells(terminal, place_picture(size, false), output.colours);
}

TEST(TerminalFrames, FramesAddUpToTheWholePicture) {
    const PixelPalette palette = test_palette();
    const TerminalSize size{80, 24, 0, 0};
    // Full colour without ASCII is left out, because there the leeway lets cells differ slightly
    // from the wanted ones and an exact comparison would fail. The next test covers it with a
    // bound instead.
    for (const Output output : {Output{Graphics::symbols, Colours::sixteen, false},
                                Output{Graphics::symbols, Colours::none, false},
                                Output{Graphics::symbols, Colours::full, true}}) {
        SCOPED_TRACE(::testing::Message() << "colours " << static_cast<int>(output.colours) << (output.ascii ? ", ASCII" : ""));
        // One writer serves all twelve frames, so the later ones carry only differences against
        // what it sent before.
        FrameWriter writer(output);
        std::string stream;
        for (int k = 0; k < 12; ++k) {
            std::string frame;
            writer.write(scene(k).data(), palette, size, frame);
            ASSERT_TRUE(frame.starts_with(BEGIN_SYNCHRONIZED) && frame.ends_with(END_SYNCHRONIZED));
            stream += frame;
            // A fresh writer draws the same picture whole.
            FrameWriter whole(output);
            std::string all;
            whole.write(scene(k).data(), palette, size, all);
            ASSERT_EQ(drawn(output, size, stream), drawn(output, size, all)) << "frame " << k;
        }
    }
}

TEST(TerminalFrames, LeewayKeepsEveryCellAboutAsClose) {
    const PixelPalette palette = test_palette();
    const TerminalSize size{80, 24, 0, 0};
    const Placement placement = place_picture(size, false);
    const Output output{Graphics::symbols, Colours::full, false};
    FrameWriter writer(output);
    // Kept across the frames together with the writer: a cell left alone by the leeway in one
    // frame must still be close enough in each later one.
    Terminal terminal(size.columns, size.rows);
    std::size_t differing = 0;
    for (int k = 0; k < 12; ++k) {
        const std::vector<std::uint8_t> picture = scene(k);
        std::string frame;
        writer.write(picture.data(), palette, size, frame);
        terminal.read(frame);
        std::vector<std::uint32_t> pixels(PICTURE_BYTES);
        for (std::size_t i = 0; i < PICTURE_BYTES; ++i) pixels[i] = palette[picture[i]];
        // A separate instance measures the same picture, so the writer's own records are not what
        // its output is judged by.
        PictureLeeway leeway(Colours::full);
        leeway.measure(pixels.data(), placement);
        const std::vector<Cell> shown = shown_cells(terminal, placement, output.colours);
        const std::vector<Cell>& chosen = writer.chosen_cells();
        ASSERT_EQ(shown.size(), chosen.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const long long d = leeway.distance(i, shown[i]), best = leeway.distance(i, chosen[i]);
            // A shape the measure does not know gives -1, which would slip under the upper bound
            // below.
            ASSERT_GE(d, 0) << "cell " << i;
            // The bound is the chosen cell's own error, a percentage of it, and a fixed part:
            // LEEWAY_STEPS in each of 3 channels of all 64 sub-pixels. With a chosen cell that
            // fits exactly only the fixed part is left.
            ASSERT_LE(d, best + best * LEEWAY_PERCENT / 100 + 64LL * 3 * LEEWAY_STEPS * LEEWAY_STEPS)
                << "cell " << i << ", frame " << k;
            differing += shown[i] == chosen[i] ? 0 : 1;
        }
    }
    // The leeway is taken at all.
    EXPECT_GT(differing, 0u);
}

TEST(TerminalFrames, NothingForTheSamePictureAndAllAfterTheScreenIsForgotten) {
    const PixelPalette palette = test_palette();
    const TerminalSize size{80, 24, 0, 0};
    for (const Graphics graphics : {Graphics::symbols, Graphics::kitty, Graphics::iterm}) {
        SCOPED_TRACE(static_cast<int>(graphics));
        FrameWriter writer({graphics, Colours::full, false});
        std::string first, again, forgotten, resized;
        writer.write(scene(1).data(), palette, size, first);
        EXPECT_TRUE(first.starts_with(std::string(BEGIN_SYNCHRONIZED) + "\x1b[0m\x1b[2J"));
        writer.write(scene(1).data(), palette, size, again);
        // Not even the marks of a synchronized update are sent when nothing has changed.
        EXPECT_EQ(again, "");
        writer.forget_screen();
        writer.write(scene(1).data(), palette, size, forgotten);
        // Forgetting must reset all that shapes the output, as the frame has to match the very
        // first one byte for byte.
        EXPECT_EQ(forgotten, first);
        // The picture is still the same; the new size alone must bring a cleared screen and a full
        // redraw.
        writer.write(scene(1).data(), palette, {100, 30, 0, 0}, resized);
        EXPECT_TRUE(resized.starts_with(std::string(BEGIN_SYNCHRONIZED) + "\x1b[0m\x1b[2J"));
    }
}

// Padding or a character outside the alphabet ends the decoding; what came before is returned.
// Four digits of six bits make three bytes.
std::string base64_decoded(std::string_view text) {
    std::string out;
    int bits = 0, value = 0;
    for (const char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == '=' || at == nullptr) break;
        value = value << 6 | static_cast<int>(at - digits);
        bits += 6;
        // After two digits there are 12 bits: the upper 8 go out and 4 wait for the next digit.
        // Bits already used stay in value and are cut off by the mask, so only the lowest ones
        // matter.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

std::string inflated(const std::string& packed, std::size_t size) {
    // One byte of room beyond the expected size: data that is a byte too long then shows in the
    // returned length, and anything longer makes uncompress fail. Without it, the callers' size
    // checks could not tell the first case apart.
    std::string out(size + 1, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
              Z_OK);
    out.resize(length);
    return out;
}

// Turns "a=T,m=1" into a -> T and m -> 1. If a key comes twice, the later value wins.
std::map<std::string, std::string> keys_of(std::string_view control) {
    std::map<std::string, std::string> keys;
    while (!control.empty()) {
        const std::size_t end = std::min(control.find(','), control.size());
        const std::string_view field = control.substr(0, end);
        const std::size_t equals = field.find('=');
        keys[std::string(field.substr(0, equals))] = std::string(field.substr(equals + 1));
        // The last field has no comma after it; the limit keeps the step from going past the end
        // and lets the loop finish.
        control.remove_prefix(std::min(end + 1, control.size()));
    }
    return keys;
}

TEST(TerminalFrames, KittyGetsTheCompressedPictureTwiceItsSizePlacedByCells) {
    const PixelPalette palette = test_palette();
    const std::vector<std::uint8_t> picture = scene(2);
    for (const TerminalSize size : {TerminalSize{80, 24, 800, 480}, TerminalSize{200, 60, 0, 0}}) {
        FrameWriter writer({Graphics::kitty, Colours::full, false});
        std::string out;
        writer.write(picture.data(), palette, size, out);
        std::map<std::string, std::string> first;
        std::string data;
        std::size_t pieces = 0;
        for (std::size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at + 1)) {
            // A command without a payload has no semicolon of its own, so the one found may belong
            // to a later piece or be missing. Taking the smaller of the two positions keeps the
            // keys within this escape.
            const std::size_t semicolon = out.find(';', at), end = out.find("\x1b\\", at);
            const std::map<std::string, std::string> keys = keys_of(std::string_view(out).substr(at + 3, std::min(semicolon, end) - at - 3));
            if (keys.contains("a") && keys.at("a") == "d") continue;  // the screen cleared of images
            if (pieces++ == 0) first = keys;
            const std::string payload = semicolon < end ? out.substr(semicolon + 1, end - semicolon - 1) : "";
            // The kitty protocol allows at most 4096 bytes of base64 in one piece.
            EXPECT_LE(payload.size(), 4096u);
            data += payload;
            // m=1 says that more pieces follow, so only the last escape of the output may have
            // m=0.
            EXPECT_EQ(keys.at("m"), at == out.rfind("\x1b_G") ? "0" : "1");
        }
        const Placement placement = place_picture(size, true);
        EXPECT_EQ(first.at("a"), "T");
        EXPECT_EQ(first.at("f"), "24");
        EXPECT_EQ(first.at("o"), "z");
        EXPECT_EQ(first.at("q"), "2");
        EXPECT_EQ(first.at("s"), "640");
        EXPECT_EQ(first.at("v"), "400");
        EXPECT_EQ(first.at("c"), std::to_string(placement.columns));
        EXPECT_EQ(first.at("r"), std::to_string(placement.rows));
        // The pieces are one base64 text cut up, and that text is one zlib stream, so they are
        // joined before either is decoded.
        const std::string rgb = inflated(base64_decoded(data), 640 * 400 * 3);
        ASSERT_EQ(rgb.size(), 640u * 400u * 3u);
        // Both corners, odd positions that must repeat their left neighbour, and a point in the
        // block: (200, 180) comes from source pixel (100, 90), which has index 103 in this frame.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{321, 99}, std::pair{639, 399}, std::pair{200, 180}}) {
            const std::uint32_t argb = palette[picture[static_cast<std::size_t>((y / 2) * SCREEN_WIDTH + x / 2)]];
            const std::size_t i = static_cast<std::size_t>(y * 640 + x) * 3;
            EXPECT_EQ(static_cast<unsigned char>(rgb[i]), (argb >> 16) & 0xff);
            EXPECT_EQ(static_cast<unsigned char>(rgb[i + 1]), (argb >> 8) & 0xff);
            EXPECT_EQ(static_cast<unsigned char>(rgb[i + 2]), argb & 0xff);
        }
        EXPECT_EQ(writer.clean_up(), "\x1b_Ga=d,d=A,q=2\x1b\\");
    }
}

// Inside tmux: every kitty escape inside the passthrough, with its ESCs
// doubled, none bare (tmux would take it for the pane's title); unwrapped,
// the same image as outside tmux, placed by a move to the pane's place sent
// with the last piece; and the clean-up wrapped too.
TEST(TerminalFrames, KittyInsideTmuxGoesThroughThePassthrough) {
    const PixelPalette palette = test_palette();
    const std::vector<std::uint8_t> picture = scene(2);
    const TerminalSize size{80, 24, 800, 480};
    Output inside{Graphics::kitty, Colours::full, false};
    inside.tmux_passthrough = true;
    FrameWriter plain({Graphics::kitty, Colours::full, false}), wrapped(inside);
    // The pane's row and column within the whole terminal. They are set before the frame is
    // written, as they go into the cursor move that places the image.
    wrapped.move_pane(3, 40);
    std::string plain_out, wrapped_out;
    plain.write(picture.data(), palette, size, plain_out);
    wrapped.write(picture.data(), palette, size, wrapped_out);
    std::string outside, bare = wrapped_out;
    // Each round takes one passthrough out of bare and appends its content to outside. In the end
    // bare holds what tmux itself would read and outside what reaches the terminal around it.
    for (std::size_t at; (at = bare.find("\x1bPtmux;")) != std::string::npos;) {
        std::size_t end = at + 7;
        std::string inner;
        // The passthrough ends at a single ESC with a backslash. An inner terminator arrives as
        // ESC ESC backslash: the pair is taken together as one ESC, and the backslash after it is
        // then an ordinary byte.
        for (; end + 1 < bare.size() && !(bare[end] == '\x1b' && bare[end + 1] == '\\'); ++end) {
            ASSERT_TRUE(bare[end] != '\x1b' || bare[end + 1] == '\x1b') << "an ESC not doubled at " << end;
            if (bare[end] == '\x1b') ++end;
            inner += bare[end];
        }
        outside += inner;
        bare.erase(at, end + 2 - at);
    }
    EXPECT_EQ(bare.find("\x1b_G"), std::string::npos);
    const Placement placement = place_picture(size, true);
    std::string move;
    append_cursor_to(move, placement.top + 3, placement.left + 40);
    const std::size_t last = outside.rfind("\x1b_G");
    ASSERT_NE(last, std::string::npos);
    // The move must stand directly before the last piece, with nothing in between that could shift
    // the cursor.
    EXPECT_EQ(outside.substr(last - move.size(), move.size()), move);
    // The same pieces as outside tmux, the move aside.
    std::string pieces = outside;
    pieces.erase(last - move.size(), move.size());
    const std::size_t first_image = plain_out.find("\x1b_Ga=T");
    // The wrapped output starts with the command that deletes old images, hence the clean-up text
    // in front. From the plain output only the stretch from the first image escape to the last
    // terminator counts; the + 2 takes in that terminator.
    EXPECT_EQ(pieces, std::string(plain.clean_up()) + plain_out.substr(first_image, plain_out.rfind("\x1b\\") + 2 - first_image));
    EXPECT_EQ(wrapped.clean_up(), "\x1bPtmux;\x1b\x1b_Ga=d,d=A,q=2\x1b\x1b\\\x1b\\");
}

// Output cut short ends only where no escape or character is open; a kitty
// image cut between its pieces gets an empty last one.
TEST(TerminalFrames, CutsOnlyBetweenEscapes) {
    struct BoundaryCase {
        std::string_view bytes;
        // The boundary is the first place at or after position where the bytes may be cut. In the
        // second case the escape starts at 2 and its m stands at 14, so a cut wished for at 3
        // moves to 15.
        std::size_t position, boundary;
    };
    const BoundaryCase cases[] = {
        {"ab\x1b[38;2;1;2;3mcd", 0, 0},
        {"ab\x1b[38;2;1;2;3mcd", 3, 15},           // inside a colour escape
        {"ab\x1b[38;2;1;2;3mcd", 17, 17},
        {"\xe2\x96\x84\xe2\x96\x80", 1, 3},         // inside a UTF-8 character
        {"\x1b_Gm=1;AAAA\x1b\\x", 4, 13},            // inside kitty's string
        {"\x1bPtmux;\x1b\x1b_Gq\x1b\x1b\\\x1b\\z", 9, 17},  // tmux's passthrough: doubled ESCs inside
        {"\x1b]1337;File=x\ay", 2, 14},               // an OSC ended by BEL
        {"\x1b(Bq", 1, 3},                             // an intermediate byte
        {"\x1b[12", 2, 4},                             // never ended: all of it
    };
    for (const BoundaryCase& c : cases)
        EXPECT_EQ(escape_boundary(c.bytes, c.position), c.boundary) << "position " << c.position;

    FrameWriter kitty({Graphics::kitty, Colours::full, false});
    std::string ended;
    // The last piece sent still promised more with m=1. An empty piece with m=0 closes the image,
    // so that the terminal does not take what comes next for its continuation.
    kitty.end_cut_frame("\x1b[?2026h\x1b_Ga=T,f=24,m=1;AAAA\x1b\\\x1b_Gm=1;BBBB\x1b\\", ended);
    EXPECT_EQ(ended, "\x1b_Gm=0;\x1b\\");
    ended.clear();
    kitty.end_cut_frame("\x1b[?2026h\x1b_Ga=T,f=24,m=1;AAAA\x1b\\\x1b_Gm=0;BBBB\x1b\\", ended);
    EXPECT_EQ(ended, "");
}

TEST(TerminalFrames, ITermGetsAPalettePngPlacedByCells) {
    const PixelPalette palette = test_palette();
    const std::vector<std::uint8_t> picture = scene(3);
    // Shown smaller than the picture itself: sent as it is.
    const TerminalSize size{40, 12, 160, 120};
    FrameWriter writer({Graphics::iterm, Colours::full, false});
    std::string out;
    writer.write(picture.data(), palette, size, out);
    // The first colon after the start separates the arguments from the base64 data, which runs up
    // to the BEL.
    const std::size_t start = out.find("\x1b]1337;File=inline=1;"), colon = out.find(':', start),
                      end = out.find('\a', start);
    ASSERT_NE(start, std::string::npos);
    const Placement placement = place_picture(size, true);
    const std::string arguments = out.substr(start, colon - start);
    EXPECT_NE(arguments.find(";width=" + std::to_string(placement.columns) + ";height=" +
                             std::to_string(placement.rows) + ";preserveAspectRatio=0"),
              std::string::npos);
    const std::string png = base64_decoded(std::string_view(out).substr(colon + 1, end - colon - 1));
    EXPECT_NE(arguments.find("size=" + std::to_string(png.size())), std::string::npos);
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
    // IHDR: 320 x 200, 8-bit palette; then PLTE, IDAT and IEND.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // PNG numbers have the high byte first: 0x140 is 320 and 0xc8 is 200. The explicit length is
    // needed because the text contains zero bytes, at which the string would otherwise end.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xc8", 8));
    EXPECT_EQ(png.substr(24, 2), std::string("\x08\x03", 2));
    // Walks the chunks from behind the 8-byte signature. A repeated type would replace the earlier
    // entry in the map, so the check of the rows below expects all image data in a single IDAT.
    std::size_t at = 8;
    std::map<std::string, std::string> chunks;
    while (at + 8 <= png.size()) {
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(png[at])) << 24 |
                                   static_cast<std::size_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
                                   static_cast<std::size_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
                                   static_cast<unsigned char>(png[at + 3]);
        const std::string type = png.substr(at + 4, 4);
        chunks[type] = png.substr(at + 8, length);
        // A PNG chunk's checksum covers its type and data but not its length field, hence the
        // start at at + 4 and the 4 extra bytes.
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), static_cast<uInt>(length + 4)));
        EXPECT_EQ(png.substr(at + 8 + length, 4), std::string({static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                                                              static_cast<char>(crc >> 8), static_cast<char>(crc)}))
            << type;
        // Length, type and checksum take 4 bytes each around the data.
        at += 12 + length;
    }
    ASSERT_TRUE(chunks.contains("PLTE") && chunks.contains("IDAT") && chunks.contains("IEND"));
    EXPECT_EQ(static_cast<unsigned char>(chunks["PLTE"][100 * 3]), (palette[100] >> 16) & 0xff);
    // Each row is 320 indices behind one byte that names its filter. The loop requires filter 0,
    // no filtering, so the rows can be compared directly with the picture.
    const std::string rows = inflated(chunks["IDAT"], 200 * 321);
    ASSERT_EQ(rows.size(), 200u * 321u);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        ASSERT_EQ(rows[static_cast<std::size_t>(y * 321)], '\0');
        ASSERT_EQ(rows.compare(static_cast<std::size_t>(y * 321 + 1), 320,
                               reinterpret_cast<const char*>(picture.data() + y * SCREEN_WIDTH), 320),
                  0)
            << "row " << y;
    }
}

TEST(TerminalFrames, SixelWithinTwiceThePictureAndSymbolsWithoutAPixelSize) {
    const PixelPalette palette = test_palette();
    FrameWriter writer({Graphics::sixel, Colours::full, false});
    // Sixel images are measured in pixels, so without the terminal's pixel size the writer has to
    // fall back to block symbols.
    EXPECT_EQ(writer.graphics_for({80, 24, 0, 0}), Graphics::symbols);
    EXPECT_EQ(writer.graphics_for({80, 24, 800, 480}), Graphics::sixel);
    std::string out;
    writer.write(scene(4).data(), palette, {200, 60, 2000, 1200}, out);
    const std::size_t raster = out.find("q\"1;1;");
    ASSERT_NE(raster, std::string::npos) << "no sixel raster attributes";
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + raster, "q\"1;1;%d;%d", &width, &height), 2);
    EXPECT_LE(width, MAX_SENT_WIDTH);
    EXPECT_LE(height, MAX_SENT_HEIGHT);
    // 53 x 20 cells of 10 x 20 pixels, in bands of six pixels.
    EXPECT_GT(height, MAX_SENT_HEIGHT - 6);
    EXPECT_EQ(writer.clean_up(), "");
    // Without the cell's size in pixels: block symbols.
    out.clear();
    writer.write(scene(4).data(), palette, {80, 24, 0, 0}, out);
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    Terminal terminal(80, 24);
    terminal.read(out);
    // The fallback has to draw the picture whole: the sixel frame before it left no symbols that
    // could be taken as already shown.
    EXPECT_GT(terminal.symbols_written, 1000);
}

}  // namespace
}  // namespace vornikalo::platform::terminal_screen

/*
 * Turns a wanted grid of coloured character cells into the terminal escapes that change the screen
 * from what it shows to that grid. append_changed_cells walks the grid row by row and keeps the
 * remembered cells, pen and cursor in SymbolScreen in step with the bytes it appends, so those
 * bytes must reach the terminal complete and in order. A PictureLeeway loosens the comparison by
 * weighing cells against the picture's pixels: a shown cell may then stay, or a cheaper one may be
 * written. Its measure must run on a frame's pixels before that frame's cells are weighed.
 */
#include "terminal/terminal_cells.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "platform/platform.h"

namespace vornikalo::platform::terminal_screen {

namespace {

constexpr char32_t FULL_BLOCK = U'\u2588';

// Unchanged cells between the cursor and the next change are written again
// instead of skipped when that is shorter; only short gaps can be.
constexpr int LONGEST_REWRITTEN_GAP = 4;

// Splits the code into groups of six bits behind a lead byte that tells the length: U+2588 becomes
// e2 96 88. The block symbols thus cost three bytes each against one for a space, which matters
// where byte counts are compared.
void append_utf8(std::string& out, char32_t symbol) {
    if (symbol < 0x80) {
        out += static_cast<char>(symbol);
    } else if (symbol < 0x800) {
        out += static_cast<char>(0xc0 | (symbol >> 6));
        out += static_cast<char>(0x80 | (symbol & 0x3f));
    } else if (symbol < 0x10000) {
        out += static_cast<char>(0xe0 | (symbol >> 12));
        out += static_cast<char>(0x80 | ((symbol >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (symbol & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (symbol >> 18));
        out += static_cast<char>(0x80 | ((symbol >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((symbol >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (symbol & 0x3f));
    }
}

// One colour's parameters of a select-graphic-rendition escape.
void append_colour(std::string& out, bool foreground, CellColour colour, Colours colours) {
    // A negative colour selects the terminal's default, for which the escape has the codes 39 and
    // 49.
    if (colour < 0) {
        out += foreground ? "39" : "49";
        return;
    }
    switch (colours) {
        case Colours::full:
            out += foreground ? "38;2;" : "48;2;";
            append_number(out, (colour >> 16) & 0xff);
            out += ';';
            append_number(out, (colour >> 8) & 0xff);
            out += ';';
            append_number(out, colour & 0xff);
            break;
        case Colours::indexed256:
            out += foreground ? "38;5;" : "48;5;";
            append_number(out, colour);
            break;
        case Colours::sixteen:
            // The bright bases have 8 taken off because the colour added is itself 8 or more:
            // foreground 3 gives 33, foreground 11 gives 82 + 11 = 93 and background 11 gives 103.
            append_number(out, (colour < 8 ? (foreground ? 30 : 40) : (foreground ? 90 - 8 : 100 - 8)) + colour);
            break;
        case Colours::eight:
        case Colours::automatic:
        case Colours::none: append_number(out, (foreground ? 30 : 40) + (colour & 7)); break;
    }
}

// Writes one cell at the cursor, changing the pen only as the cell needs.
void put_cell(const Cell& cell, Colours colours, Pen& pen, std::string& out) {
    if (colours != Colours::none) {
        // A cell with ANY_COLOUR as foreground shows none of it, so the pen keeps the foreground
        // it has and no bytes are spent.
        const bool set_foreground = cell.foreground != ANY_COLOUR && cell.foreground != pen.foreground;
        const bool set_background = cell.background != pen.background;
        if (set_foreground || set_background) {
            out += "\x1b[";
            if (set_foreground) append_colour(out, true, cell.foreground, colours);
            if (set_foreground && set_background) out += ';';
            if (set_background) append_colour(out, false, cell.background, colours);
            out += 'm';
            if (set_foreground) pen.foreground = cell.foreground;
            // Right even when only the foreground was set, since the two backgrounds are then
            // equal already.
            pen.background = cell.background;
        }
    }
    append_utf8(out, cell.symbol);
}

// A count of 1 is the escape's default and is left out, making a single step three bytes long.
void append_cursor_forward(std::string& out, int columns) {
    out += "\x1b[";
    if (columns > 1) append_number(out, columns);
    out += 'C';
}

// ---- Shapes of the block symbols on a cell's 8 x 8 sub-pixels.

// The quadrants: upper left, upper right, lower left, lower right.
constexpr int UL = 1, UR = 2, LL = 4, LR = 8;

// What the foreground covers: the rows or the columns from first to last
// (counted from the top and the left, 0 to 7), or quadrants.
struct Shape {
    enum Kind : std::uint8_t { rows, columns, quadrants } kind;
    std::uint8_t first, last;  // quadrants: first holds their bits
};

constexpr Shape rows(int first, int last) {
    return {Shape::rows, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last)};
}
constexpr Shape columns(int first, int last) {
    return {Shape::columns, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last)};
}
constexpr Shape quadrants(int bits) { return {Shape::quadrants, static_cast<std::uint8_t>(bits), 0}; }

// Gives the sub-pixels a symbol's foreground covers, or nothing for a symbol that is not one of
// these blocks. The space counts as a shape that covers none, so it can be weighed like the
// others.
constexpr std::optional<Shape> shape_of(char32_t symbol) {
    switch (symbol) {
        case U' ': return quadrants(0);
        case U'\u2580': return rows(0, 3);
        case U'\u2588': return quadrants(UL | UR | LL | LR);
        case U'\u2590': return columns(4, 7);
        case U'\u2594': return rows(0, 0);
        case U'\u2595': return columns(7, 7);
        case U'\u2596': return quadrants(LL);
        case U'\u2597': return quadrants(LR);
        case U'\u2598': return quadrants(UL);
        case U'\u2599': return quadrants(UL | LL | LR);
        case U'\u259a': return quadrants(UL | LR);
        case U'\u259b': return quadrants(UL | UR | LL);
        case U'\u259c': return quadrants(UL | UR | LR);
        case U'\u259d': return quadrants(UR);
        case U'\u259e': return quadrants(UR | LL);
        case U'\u259f': return quadrants(UR | LL | LR);
        default: break;
    }
    // Lower eighths, U+2581 (one) to U+2587 (seven); left eighths, U+2589 (seven) to U+258F (one).
    if (symbol >= U'\u2581' && symbol <= U'\u2587') return rows(8 - static_cast<int>(symbol - U'\u2580'), 7);
    // The width shrinks as the code rises: U+2589 covers columns 0 to 6, U+258C columns 0 to 3 and
    // U+258F column 0 alone.
    if (symbol >= U'\u2589' && symbol <= U'\u258f') return columns(0, static_cast<int>(U'\u258f' - symbol));
    return std::nullopt;
}

// The symbols a cell may take in the pen's colours: every shape above.
constexpr std::array<char32_t, 30> SHAPED_SYMBOLS = {
    U' ',      U'\u2580', U'\u2581', U'\u2582', U'\u2583', U'\u2584', U'\u2585', U'\u2586', U'\u2587', U'\u2588',
    U'\u2589', U'\u258a', U'\u258b', U'\u258c', U'\u258d', U'\u258e', U'\u258f', U'\u2590', U'\u2594', U'\u2595',
    U'\u2596', U'\u2597', U'\u2598', U'\u2599', U'\u259a', U'\u259b', U'\u259c', U'\u259d', U'\u259e', U'\u259f'};

// A cell's covered sums are filled and read by position in this table, so the two sizes have to
// agree.
static_assert(SHAPED_SYMBOLS.size() == PictureLeeway::SHAPE_COUNT);

// The shapes of SHAPED_SYMBOLS, and how many sub-pixels each covers.
constexpr std::array<Shape, SHAPED_SYMBOLS.size()> SHAPES = [] {
    std::array<Shape, SHAPED_SYMBOLS.size()> shapes{};
    // Evaluated at compile time, so a listed symbol without a shape stops the build instead of
    // reading an empty optional.
    for (std::size_t k = 0; k < shapes.size(); ++k) shapes[k] = *shape_of(SHAPED_SYMBOLS[k]);
    return shapes;
}();
constexpr std::array<int, SHAPED_SYMBOLS.size()> SHAPE_SIZES = [] {
    std::array<int, SHAPED_SYMBOLS.size()> sizes{};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const Shape& shape = SHAPES[k];
        // A row or column holds 8 sub-pixels and a quadrant 16: U+2583, rows 5 to 7, covers 24,
        // and U+2599, three quadrants, covers 48.
        if (shape.kind != Shape::quadrants)
            sizes[k] = 8 * (shape.last - shape.first + 1);
        else
            for (int q = 0; q < 4; ++q) sizes[k] += (shape.first & (1 << q)) != 0 ? 16 : 0;
    }
    return sizes;
}();

// Where symbol is in SHAPED_SYMBOLS, or -1.
int shape_index(char32_t symbol) {
    const auto found = std::find(SHAPED_SYMBOLS.begin(), SHAPED_SYMBOLS.end(), symbol);
    return found == SHAPED_SYMBOLS.end() ? -1 : static_cast<int>(found - SHAPED_SYMBOLS.begin());
}

using Rgb = RgbSum;

long long dot(const Rgb& a, const Rgb& b) { return a.red * b.red + a.green * b.green + a.blue * b.blue; }

// The xterm palette's colours 16 to 255: a 6 x 6 x 6 cube and 24 greys.
Rgb xterm_colour(int index) {
    if (index >= 232) {
        const long long grey = 8 + 10 * (index - 232);
        return {grey, grey, grey};
    }
    static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    // The cube counts red slowest and blue fastest. Index 110 is cube entry 94, whose digits 2, 3
    // and 4 give the levels 135, 175 and 215.
    const int cube = std::max(0, index - 16);
    return {levels[cube / 36], levels[(cube / 6) % 6], levels[cube % 6]};
}

// Empty means the colour cannot be compared with the picture. Full colours are unpacked from
// 0xRRGGBB; otherwise the number is a palette index.
std::optional<Rgb> rgb_of(CellColour colour, Colours colours) {
    if (colour < 0) return std::nullopt;
    if (colours == Colours::full) return Rgb{(colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff};
    if (colour < 16) return std::nullopt;  // the terminal's own colours: not known
    return xterm_colour(colour);
}

}  // namespace

// The buffer holds the longest 64-bit number with its sign, 20 characters, so the conversion
// cannot run out of room.
void append_number(std::string& out, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The cursor to a cell counted from 0; row and column 1 go without saying.
void append_cursor_to(std::string& out, int row, int column) {
    // The escape counts from 1: row 0, column 0 gives a bare H, row 4, column 0 gives 5H, and row
    // 0, column 5 gives 1;6H.
    out += "\x1b[";
    if (row > 0 || column > 0) append_number(out, row + 1);
    if (column > 0) {
        out += ';';
        append_number(out, column + 1);
    }
    out += 'H';
}

// Brings cells that look alike to one form, so that they compare equal and take the fewest bytes.
// A full block becomes a space on the block's colour, and a symbol drawn in its own background
// colour becomes a plain space. Without colours a block and a space do look different, so the cell
// is kept as given.
Cell shown_as(char32_t symbol, CellColour foreground, CellColour background, Colours colours) {
    if (colours == Colours::none) return {symbol, foreground, background};
    if (symbol == U' ' || foreground == background) return {U' ', ANY_COLOUR, background};
    if (symbol == FULL_BLOCK) return {U' ', ANY_COLOUR, foreground};
    return {symbol, foreground, background};
}

// Does a trial write with a copy of the pen, so the count includes the colour escapes the real
// write would need while the caller's pen stays untouched.
std::size_t cell_bytes(const Cell& cell, const Pen& pen, Colours colours) {
    std::string scratch;
    Pen copy = pen;
    put_cell(cell, colours, copy, scratch);
    return scratch.size();
}

// Expects wanted to hold columns times rows cells, row after row. Returns how many changed cells
// were written; unchanged cells repeated to bridge a gap are not counted.
std::size_t append_changed_cells(const std::vector<Cell>& wanted, const Placement& placement, int terminal_columns,
                                 Colours colours, SymbolScreen& screen, std::string& out, const CellLeeway* leeway) {
    const std::size_t count = static_cast<std::size_t>(placement.columns) * static_cast<std::size_t>(placement.rows);
    // A new placement makes the remembered cells meaningless, so they are replaced by blank ones.
    // The pen and the cursor are kept, as they describe the terminal and not the grid.
    if (!(screen.placement == placement) || screen.cells.size() != count) {
        screen.placement = placement;
        screen.cells.assign(count, Cell{});
    }
    std::size_t written = 0;
    std::string gap, move;
    for (int row = 0; row < placement.rows; ++row) {
        const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(placement.columns);
        const int terminal_row = placement.top + row;
        for (int column = 0; column < placement.columns; ++column) {
            const std::size_t index = first + static_cast<std::size_t>(column);
            const Cell& cell = wanted[index];
            Cell& shown = screen.cells[index];
            // A cell left standing by the leeway keeps its own entry in screen.cells, so later
            // frames are compared with what the terminal shows and not with what was once wanted.
            // The symbol 0 test keeps the leeway from being asked about a cell that has not been
            // written yet.
            if (shown == cell || (leeway != nullptr && shown.symbol != 0 && leeway->may_stay(index, shown, cell)))
                continue;
            const int terminal_column = placement.left + column;
            const int skipped = terminal_column - screen.cursor_column;
            // A relative step works only forwards on the same row from a known column; the rest
            // need an absolute move.
            if (screen.cursor_row != terminal_row || screen.cursor_column < 0 || skipped < 0) {
                append_cursor_to(out, terminal_row, terminal_column);
            } else if (skipped > 0) {
                // The cells in between are as shown; writing them again, with
                // the pen they need, against a move.
                move.clear();
                append_cursor_forward(move, skipped);
                gap.clear();
                // Written gap cells may change the pen, so the trial runs on a copy that is taken
                // over only if the gap is chosen.
                Pen pen = screen.pen;
                if (skipped <= LONGEST_REWRITTEN_GAP)
                    for (int k = column - skipped; k < column && gap.size() <= move.size(); ++k)
                        put_cell(screen.cells[first + static_cast<std::size_t>(k)], colours, pen, gap);
                // The loop stops early only once gap is longer than move, so a gap passing this
                // test is complete. Two spaces in the pen's background cost 2 bytes against 4 for
                // the move and are rewritten; two block symbols cost at least 6 and are skipped.
                if (skipped <= LONGEST_REWRITTEN_GAP && gap.size() <= move.size()) {
                    out += gap;
                    screen.pen = pen;
                } else {
                    out += move;
                }
            }
            // What is remembered is the cell really written, which may differ from the wanted one.
            // The choice comes after the cursor move because a rewritten gap can have changed the
            // pen.
            shown = leeway != nullptr ? leeway->cheapest(index, cell, screen.pen) : cell;
            put_cell(shown, colours, screen.pen, out);
            ++written;
            screen.cursor_row = terminal_row;
            // At the terminal's last column the cursor waits to wrap: where it is then depends on the terminal.
            screen.cursor_column = terminal_column + 1 < terminal_columns ? terminal_column + 1 : -1;
        }
    }
    return written;
}

// ---- The picture's leeway.

PictureLeeway::PictureLeeway(Colours colours) : colours_(colours) {}

// Weighing needs block shapes and colours whose values are known, which leaves out ASCII output
// and the small palettes that a terminal defines for itself.
bool PictureLeeway::applies(Colours colours, bool ascii) {
    return !ascii && (colours == Colours::full || colours == Colours::indexed256);
}

// Keeps the pointer and not the pixels, so they must stay valid and unchanged until the frame's
// last cell has been weighed. The sampling tables depend only on the placement and are rebuilt
// when it changes.
void PictureLeeway::measure(const std::uint32_t* pixels, const Placement& placement) {
    pixels_ = pixels;
    if (!(placement == placement_) || source_columns_.empty()) {
        // The picture pixel nearest each sub-pixel's centre, by column and by row.
        const long long width = placement.columns * 8LL, height = placement.rows * 8LL;
        source_columns_.resize(static_cast<std::size_t>(width));
        source_rows_.resize(static_cast<std::size_t>(height));
        for (long long x = 0; x < width; ++x)
            source_columns_[static_cast<std::size_t>(x)] = static_cast<int>((2 * x + 1) * SCREEN_WIDTH / (2 * width));
        // Doubling both sides puts the sample at the sub-pixel's centre, y + 1/2, in whole
        // numbers. The stored value is already multiplied by SCREEN_WIDTH, so it is an offset to
        // the start of a picture row.
        for (long long y = 0; y < height; ++y)
            source_rows_[static_cast<std::size_t>(y)] =
                static_cast<int>((2 * y + 1) * SCREEN_HEIGHT / (2 * height)) * SCREEN_WIDTH;
    }
    placement_ = placement;
    const std::size_t count = static_cast<std::size_t>(placement.columns) * static_cast<std::size_t>(placement.rows);
    sums_.resize(count);
    // Only the flags are cleared; old sums stay in sums_ until sums_of takes them again.
    summed_.assign(count, false);
}

// A cell's sums are taken when the cell is first weighed: only the cells
// that differ from the screen are, a few hundred of the 12 000 at 200 x 60.
const PictureLeeway::Sums& PictureLeeway::sums_of(std::size_t index) const {
    Sums& sums = sums_[index];
    if (summed_[index]) return sums;
    summed_[index] = true;
    sums = Sums{};
    const std::size_t cell_row = index / static_cast<std::size_t>(placement_.columns);
    const std::size_t cell_column = index % static_cast<std::size_t>(placement_.columns);
    const int* source_columns = source_columns_.data() + cell_column * 8;
    // Each sub-pixel goes into one row, one column and one quadrant sum. The shapes are then put
    // together from these 20 sums instead of from 64 sub-pixels each.
    Rgb rows[8], columns[8], quadrants[4];
    for (int sub_row = 0; sub_row < 8; ++sub_row) {
        const std::uint32_t* source = pixels_ + source_rows_[cell_row * 8 + static_cast<std::size_t>(sub_row)];
        for (int sub_column = 0; sub_column < 8; ++sub_column) {
            const std::uint32_t argb = source[source_columns[sub_column]];
            const Rgb colour{(argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff};
            rows[sub_row] += colour;
            columns[sub_column] += colour;
            // The index follows the bit order of UL, UR, LL and LR, so quadrant q belongs to bit 1
            // << q of a shape.
            quadrants[(sub_row < 4 ? 0 : 2) + (sub_column < 4 ? 0 : 1)] += colour;
            sums.all += colour;
            sums.squares += dot(colour, colour);
        }
    }
    // What the foreground of each shape covers.
    for (std::size_t k = 0; k < SHAPED_SYMBOLS.size(); ++k) {
        const Shape shape = SHAPES[k];
        Rgb& covered = sums.covered[k];
        if (shape.kind == Shape::quadrants) {
            for (int q = 0; q < 4; ++q)
                if ((shape.first & (1 << q)) != 0) covered += quadrants[q];
        } else {
            for (int i = shape.first; i <= shape.last; ++i) covered += shape.kind == Shape::rows ? rows[i] : columns[i];
        }
    }
    return sums;
}

long long PictureLeeway::distance(std::size_t index, const Cell& cell) const { return weigh(index, cell).distance; }

// An index outside the grid, a symbol without a shape or an unknown background gives the empty
// Weight, which about_as_close refuses. An unknown foreground is passed on, since it matters only
// for shapes that cover something.
PictureLeeway::Weight PictureLeeway::weigh(std::size_t index, const Cell& cell) const {
    if (index >= sums_.size()) return {};
    const int shape = shape_index(cell.symbol);
    const std::optional<Rgb> background = rgb_of(cell.background, colours_);
    if (shape < 0 || !background) return {};
    return weigh_shape(sums_of(index), shape, rgb_of(cell.foreground, colours_), *background);
}

PictureLeeway::Weight PictureLeeway::weigh_shape(const Sums& sums, int shape, const std::optional<Rgb>& foreground,
                                                 const Rgb& background) {
    const long long count = SHAPE_SIZES[static_cast<std::size_t>(shape)];
    const Rgb& covered = sums.covered[shape];
    const Rgb uncovered{sums.all.red - covered.red, sums.all.green - covered.green, sums.all.blue - covered.blue};
    // Sum over sub-pixels p of |p - colour|^2, for each colour and its sub-pixels.
    Weight weight;
    // Expanding the square needs only sums, so no pixel is read again: squares - 2 * colour.sum +
    // n * colour.colour. For 64 sub-pixels of red 10 under a space on red 12, 6400 - 15360 + 9216
    // = 256, which is 64 times 2 squared.
    weight.distance = sums.squares - 2 * dot(background, uncovered) + (64 - count) * dot(background, background);
    Rgb shown{background.red * (64 - count), background.green * (64 - count), background.blue * (64 - count)};
    if (count > 0) {
        if (!foreground) return {};
        weight.distance += -2 * dot(*foreground, covered) + count * dot(*foreground, *foreground);
        shown += Rgb{foreground->red * count, foreground->green * count, foreground->blue * count};
    }
    // Both sides are totals over 64 sub-pixels, so this is 64 times the largest difference of a
    // channel's mean; the limit in about_as_close is scaled by 64 to match.
    weight.mean_offset = std::max({std::abs(shown.red - sums.all.red), std::abs(shown.green - sums.all.green),
                                   std::abs(shown.blue - sums.all.blue)});
    return weight;
}

// The distance may exceed the best by LEEWAY_STEPS in each of three channels on 64 sub-pixels,
// plus a percentage of the best itself. The separate limit on the mean keeps the cell's overall
// colour from drifting within that allowance. A negative distance marks a cell that could not be
// weighed.
bool PictureLeeway::about_as_close(const Weight& candidate, const Weight& best) {
    if (best.distance < 0 || candidate.distance < 0) return false;
    const long long allowed = 64LL * 3 * LEEWAY_STEPS * LEEWAY_STEPS + best.distance * LEEWAY_PERCENT / 100;
    return candidate.distance <= best.distance + allowed &&
           candidate.mean_offset <= best.mean_offset + 64LL * LEEWAY_MEAN_STEPS;
}

// Both cells are weighed against the current picture, so a cell that stayed before is judged anew
// and small drifts do not add up unnoticed.
bool PictureLeeway::may_stay(std::size_t index, const Cell& shown, const Cell& wanted) const {
    return about_as_close(weigh(index, shown), weigh(index, wanted));
}

// Picks the fewest bytes among the wanted cell and the candidates about as close to the picture,
// and at equal bytes the closer one. A wanted cell that cannot be weighed is returned unchanged.
Cell PictureLeeway::cheapest(std::size_t index, const Cell& wanted, const Pen& pen) const {
    const Weight best = weigh(index, wanted);
    if (best.distance < 0) return wanted;
    Cell chosen = wanted;
    std::size_t chosen_bytes = cell_bytes(wanted, pen, colours_);
    long long chosen_distance = best.distance;
    // The pen's colours, or one of them with the wanted other, in the shape closest to the picture.
    const CellColour foregrounds[] = {pen.foreground, wanted.foreground, pen.foreground};
    // The first pair needs no colour escape unless shown_as changes the background; the other two
    // replace one colour of the pen.
    const CellColour backgrounds[] = {pen.background, pen.background, wanted.background};
    for (int pair = 0; pair < 3; ++pair) {
        const CellColour foreground = foregrounds[pair] == ANY_COLOUR ? pen.foreground : foregrounds[pair];
        if (foreground < 0 || backgrounds[pair] < 0) continue;
        const std::optional<Rgb> background = rgb_of(backgrounds[pair], colours_);
        if (!background) continue;
        // May be empty, for a palette colour below 16; weigh_shape then accepts only the space,
        // which shows no foreground.
        const std::optional<Rgb> foreground_rgb = rgb_of(foreground, colours_);
        const Sums& sums = sums_of(index);
        Cell closest{};
        Weight closest_weight;
        for (std::size_t k = 0; k < SHAPED_SYMBOLS.size(); ++k) {
            const Weight weight = weigh_shape(sums, static_cast<int>(k), foreground_rgb, *background);
            if (weight.distance >= 0 && (closest_weight.distance < 0 || weight.distance < closest_weight.distance)) {
                // The normal form is stored so that cell_bytes prices what would be written: a
                // full block turns into a space whose background is the foreground colour, which
                // can need an escape the pair itself did not.
                closest = shown_as(SHAPED_SYMBOLS[k], foreground, backgrounds[pair], colours_);
                closest_weight = weight;
            }
        }
        if (!about_as_close(closest_weight, best)) continue;
        const long long closest_distance = closest_weight.distance;
        const std::size_t bytes = cell_bytes(closest, pen, colours_);
        if (bytes < chosen_bytes || (bytes == chosen_bytes && closest_distance < chosen_distance)) {
            chosen = closest;
            chosen_bytes = bytes;
            chosen_distance = closest_distance;
        }
    }
    return chosen;
}

}  // namespace vornikalo::platform::terminal_screen

// The demo drawn in the terminal. Each picture goes 320 x 200 palette indices
// -> ARGB pixels through the palette -> (for pixel graphics) enlarged by
// whole pixels -> libchafa, which scales it to the canvas and writes it as
// the terminal's graphics or as coloured block symbols -> one write to
// standard output, the cursor placed first so that nothing scrolls.
//
// The terminal is taken over on the alternate screen with the cursor hidden
// and its keys neither echoed nor buffered into lines; Ctrl+C and the other
// control keys arrive as bytes and count as keys. A key is only looked at,
// never read, so it is still waiting for the shell afterwards.
#include "platform/terminal_screen.h"

#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vornikalo::platform::terminal_screen {

namespace {

constexpr std::string_view ENTER_SCREEN = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr std::string_view LEAVE_SCREEN = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view CLEAR_SCREEN = "\x1b[0m\x1b[2J";
constexpr std::string_view DELETE_KITTY_IMAGES = "\x1b_Ga=d\x1b\\";
constexpr std::string_view RESET_COLOURS = "\x1b[0m";

// Bytes of an ARGB pixel as chafa names them, for this machine's byte order.
constexpr ChafaPixelType ARGB_PIXELS =
    std::endian::native == std::endian::little ? CHAFA_PIXEL_BGRA8_UNASSOCIATED : CHAFA_PIXEL_ARGB8_UNASSOCIATED;

struct Terminal {
    bool active = false;
    int key_fd = -1;
    bool own_key_fd = false;
    bool modes_saved = false;
    termios saved_modes{};
    bool output_lost = false;
    ChafaTermInfo* term_info = nullptr;
    ChafaPixelMode pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;
    ChafaCanvasMode canvas_mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    bool utf8 = true;
    ChafaCanvas* canvas = nullptr;
    TerminalSize canvas_size{};  // the terminal the canvas was made for
    Placement placement{};
    std::uint32_t pixels[PICTURE_BYTES] = {};
    std::vector<std::uint32_t> enlarged;
    std::string frame;
};

Terminal terminal;

// Writes everything, unless the terminal has gone away.
void write_out(std::string_view bytes) {
    while (!bytes.empty() && !terminal.output_lost) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            terminal.output_lost = true;
        }
    }
}

TerminalSize current_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return {80, 24, 0, 0};
    return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

bool pixel_size_known(const TerminalSize& size) { return size.width_px > 0 && size.height_px > 0; }

bool locale_is_utf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string lower(value);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

// What the terminal offers, as chafa's terminal database reads the
// environment (TERM, COLORTERM, TERM_PROGRAM, VTE_VERSION, TMUX...): it names
// graphics only for terminals known to have them.
void detect_capabilities() {
    gchar** environment = g_get_environ();
    terminal.term_info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    g_strfreev(environment);
    const auto has = [](ChafaTermSeq seq) { return chafa_term_info_have_seq(terminal.term_info, seq) != FALSE; };
    if (has(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        terminal.pixel_mode = CHAFA_PIXEL_MODE_KITTY;
    else if (has(CHAFA_TERM_SEQ_BEGIN_SIXELS))
        terminal.pixel_mode = CHAFA_PIXEL_MODE_SIXELS;
    else if (has(CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
        terminal.pixel_mode = CHAFA_PIXEL_MODE_ITERM2;
    else
        terminal.pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
        terminal.canvas_mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    else if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
        terminal.canvas_mode = CHAFA_CANVAS_MODE_INDEXED_240;
    else if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
        terminal.canvas_mode = CHAFA_CANVAS_MODE_INDEXED_16;
    else
        terminal.canvas_mode = CHAFA_CANVAS_MODE_FGBG;
    terminal.utf8 = locale_is_utf8();
}

// Pixel graphics need the cell's size in pixels, which only the terminal can tell.
bool uses_pixel_graphics(const TerminalSize& size) {
    return terminal.pixel_mode != CHAFA_PIXEL_MODE_SYMBOLS && pixel_size_known(size);
}

void make_canvas(const TerminalSize& size) {
    if (terminal.canvas != nullptr) chafa_canvas_unref(terminal.canvas);
    const bool pixels = uses_pixel_graphics(size);
    terminal.placement = place_picture(size, pixels);
    terminal.canvas_size = size;

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, terminal.placement.columns, terminal.placement.rows);
    chafa_canvas_config_set_canvas_mode(config, terminal.canvas_mode);
    chafa_canvas_config_set_pixel_mode(config, pixels ? terminal.pixel_mode : CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    if (pixels)
        chafa_canvas_config_set_cell_geometry(config, size.width_px / size.columns, size.height_px / size.rows);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    // Without UTF-8 only the space is safe: one colour per cell.
    chafa_symbol_map_add_by_tags(symbols, terminal.utf8 ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK |
                                                                                       CHAFA_SYMBOL_TAG_SPACE)
                                                        : CHAFA_SYMBOL_TAG_SPACE);
    chafa_symbol_map_remove_by_tags(symbols,
                                    static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED));
    chafa_canvas_config_set_symbol_map(config, symbols);
    terminal.canvas = chafa_canvas_new(config);
    chafa_symbol_map_unref(symbols);
    chafa_canvas_config_unref(config);
}

bool same_size(const TerminalSize& a, const TerminalSize& b) {
    return a.columns == b.columns && a.rows == b.rows && a.width_px == b.width_px && a.height_px == b.height_px;
}

void append_cursor_to(std::string& out, int row, int column) {
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
    out += move;
}

// Pixel graphics are scaled smoothly by chafa; enlarging by whole pixels
// first leaves it only the last fraction, so pixel edges stay crisp.
void draw_into_canvas(const TerminalSize& size) {
    constexpr int stride = SCREEN_WIDTH * 4;
    const std::uint8_t* source = reinterpret_cast<const std::uint8_t*>(terminal.pixels);
    if (!uses_pixel_graphics(size)) {
        chafa_canvas_draw_all_pixels(terminal.canvas, ARGB_PIXELS, source, SCREEN_WIDTH, SCREEN_HEIGHT, stride);
        return;
    }
    const int shown_width = terminal.placement.columns * (size.width_px / size.columns);
    const int shown_height = terminal.placement.rows * (size.height_px / size.rows);
    const int x = std::max(1, (shown_width + SCREEN_WIDTH - 1) / SCREEN_WIDTH);
    const int y = std::max(1, (shown_height + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT);
    const int width = SCREEN_WIDTH * x;
    terminal.enlarged.resize(static_cast<std::size_t>(width) * SCREEN_HEIGHT * y);
    for (int row = 0; row < SCREEN_HEIGHT * y; ++row) {
        const std::uint32_t* from = terminal.pixels + (row / y) * SCREEN_WIDTH;
        std::uint32_t* to = terminal.enlarged.data() + static_cast<std::size_t>(row) * width;
        for (int column = 0; column < width; ++column) to[column] = from[column / x];
    }
    chafa_canvas_draw_all_pixels(terminal.canvas, ARGB_PIXELS,
                                 reinterpret_cast<const std::uint8_t*>(terminal.enlarged.data()), width,
                                 SCREEN_HEIGHT * y, width * 4);
}

// Symbols come as rows parted by newlines; each row is placed by the
// cursor instead, so the picture sits in the middle and never scrolls.
void append_symbol_rows(std::string& out, std::string_view rows) {
    for (int row = 0; !rows.empty(); ++row) {
        const std::size_t end = rows.find('\n');
        append_cursor_to(out, terminal.placement.top + row, terminal.placement.left);
        out += rows.substr(0, end);
        rows.remove_prefix(end == std::string_view::npos ? rows.size() : end + 1);
    }
}

void restore_terminal() {
    if (!terminal.active) return;
    terminal.active = false;
    std::string out;
    if (terminal.pixel_mode == CHAFA_PIXEL_MODE_KITTY) out += DELETE_KITTY_IMAGES;
    out += LEAVE_SCREEN;
    write_out(out);
    // TCSANOW keeps the waiting key for the shell.
    if (terminal.modes_saved) tcsetattr(terminal.key_fd, TCSANOW, &terminal.saved_modes);
    if (terminal.own_key_fd) ::close(terminal.key_fd);
    terminal.key_fd = -1;
    terminal.own_key_fd = false;
    terminal.modes_saved = false;
    if (terminal.canvas != nullptr) chafa_canvas_unref(terminal.canvas);
    if (terminal.term_info != nullptr) chafa_term_info_unref(terminal.term_info);
    terminal.canvas = nullptr;
    terminal.term_info = nullptr;
}

// Keys come from standard input when it is the terminal, else from the
// controlling terminal; without either only the stop signals end the demo.
void open_keyboard() {
    terminal.key_fd = STDIN_FILENO;
    if (isatty(STDIN_FILENO) != 1) {
        terminal.key_fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        terminal.own_key_fd = terminal.key_fd >= 0;
    }
    if (terminal.key_fd < 0 || tcgetattr(terminal.key_fd, &terminal.saved_modes) != 0) return;
    terminal.modes_saved = true;
    termios raw = terminal.saved_modes;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminal.key_fd, TCSANOW, &raw);
}

}  // namespace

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

bool can_draw() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

void open() {
    if (terminal.active) return;
    std::fflush(stdout);
    detect_capabilities();
    open_keyboard();
    terminal.active = true;
    terminal.output_lost = false;
    static const bool restore_at_exit = std::atexit(restore_terminal) == 0;
    (void)restore_at_exit;
    write_out(ENTER_SCREEN);
}

void close() { restore_terminal(); }

void show(const std::uint8_t* picture, const PixelPalette& palette) {
    if (!terminal.active || terminal.output_lost) return;
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) terminal.pixels[i] = palette[picture[i]];
    // A resized terminal is followed from the next picture on.
    const TerminalSize size = current_size();
    std::string& out = terminal.frame;
    out.clear();
    if (terminal.canvas == nullptr || !same_size(size, terminal.canvas_size)) {
        make_canvas(size);
        out += CLEAR_SCREEN;
        if (terminal.pixel_mode == CHAFA_PIXEL_MODE_KITTY) out += DELETE_KITTY_IMAGES;
    }
    draw_into_canvas(size);
    GString* printed = chafa_canvas_print(terminal.canvas, terminal.term_info);
    const std::string_view image(printed->str, printed->len);
    if (uses_pixel_graphics(size)) {
        // Each kitty picture is a new image; the last one goes first.
        if (terminal.pixel_mode == CHAFA_PIXEL_MODE_KITTY) out += DELETE_KITTY_IMAGES;
        append_cursor_to(out, terminal.placement.top, terminal.placement.left);
        out += image;
    } else {
        append_symbol_rows(out, image);
    }
    g_string_free(printed, TRUE);
    out += RESET_COLOURS;
    write_out(out);
}

bool key_waiting() {
    if (terminal.key_fd < 0) return false;
    pollfd in{terminal.key_fd, POLLIN, 0};
    // A hung-up terminal counts as a key too: nobody is left to watch.
    return ::poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace vornikalo::platform::terminal_screen

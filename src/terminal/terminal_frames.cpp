#include "terminal/terminal_frames.h"

#include <chafa.h>
#include <zlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <bit>

#include "platform/platform.h"
#include "host/pixels.h"

namespace vornikalo::platform::terminal_screen {

namespace {

constexpr std::string_view CLEAR_SCREEN = "\x1b[0m\x1b[2J";
constexpr std::string_view DELETE_KITTY_IMAGES = "\x1b_Ga=d,d=A,q=2\x1b\\";
// The last piece of a kitty image, empty.
constexpr std::string_view LAST_KITTY_PIECE = "\x1b_Gm=0;\x1b\\";
// The kitty protocol's largest piece of base64 data in one escape.
constexpr std::size_t KITTY_CHUNK = 4096;
// Deflate's fastest level: a 640 x 400 picture of the demo comes to about a
// tenth of its size, in about a millisecond.
constexpr int ZLIB_LEVEL = 1;

// Bytes of an ARGB pixel as chafa names them, for this machine's byte order.
constexpr ChafaPixelType ARGB_PIXELS =
    std::endian::native == std::endian::little ? CHAFA_PIXEL_BGRA8_UNASSOCIATED : CHAFA_PIXEL_ARGB8_UNASSOCIATED;

// A palette PNG (8-bit indices, colour type 3, no interlace).
void append_png_chunk(std::vector<std::uint8_t>& png, const char* type, const std::uint8_t* data, std::size_t size) {
    const auto put32 = [&png](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    put32(static_cast<std::uint32_t>(size));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data, data + size);
    put32(static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// Deflates data into packed (resized to the compressed length).
void deflate_into(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& packed) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    packed.resize(length);
    compress2(packed.data(), &length, data.data(), static_cast<uLong>(data.size()), ZLIB_LEVEL);
    packed.resize(length);
}

void append_base64(std::string& out, const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.reserve(out.size() + (size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t group = std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += digits[(group >> shift) & 63];
    }
    if (i < size) {
        const std::uint32_t group = std::uint32_t{data[i]} << 16 | (i + 1 < size ? std::uint32_t{data[i + 1]} << 8 : 0);
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += i + 1 < size ? digits[(group >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace

std::size_t escape_boundary(std::string_view bytes, std::size_t position) {
    enum class State { text, escape, control, string, string_escape, character };
    State state = State::text;
    int continuation = 0;  // UTF-8 bytes still to come
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i >= position && state == State::text) return i;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (state) {
            case State::text:
                if (byte == 0x1b) {
                    state = State::escape;
                } else if (byte >= 0xc0) {
                    continuation = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
                    state = State::character;
                }
                break;
            case State::character:
                if (--continuation == 0) state = State::text;
                break;
            case State::escape:
                // CSI; DCS, APC, OSC, PM and SOS run to their string terminator;
                // intermediate bytes keep the escape open.
                if (byte == '[')
                    state = State::control;
                else if (byte == 'P' || byte == '_' || byte == ']' || byte == '^' || byte == 'X')
                    state = State::string;
                else if (byte < 0x20 || byte > 0x2f)
                    state = State::text;
                break;
            case State::control:
                if (byte >= 0x40 && byte <= 0x7e) state = State::text;
                break;
            case State::string:
                if (byte == 0x1b)
                    state = State::string_escape;
                else if (byte == 0x07)
                    state = State::text;
                break;
            case State::string_escape:
                // ESC \ ends it; a doubled ESC (tmux's passthrough) stays inside.
                state = byte == '\\' ? State::text : State::string;
                break;
        }
    }
    return bytes.size();
}

// libchafa starts a thread for every stripe of rows of every canvas drawn
// (about 16 a frame on 15 cores); one thread draws the small canvases of a
// terminal in less CPU time and no more wall time (bench/RESULTS.md).
constexpr int CHAFA_THREADS = 1;

// libchafa allocates its working buffers (megabytes at 200 x 60) for every
// canvas drawn and frees them after: glibc would map each anew and give it
// back, a quarter of a million page faults in 20 s of a 200 x 60 run. Up to
// these sizes they stay in the heap and are used again.
constexpr int KEPT_ALLOCATION_BYTES = 64 << 20;
constexpr int KEPT_FREE_BYTES = 128 << 20;

FrameWriter::FrameWriter(const Output& output) : output_(output), leeway_(output.colours) {
    if (output_.graphics == Graphics::kitty) append_graphics(clean_up_, DELETE_KITTY_IMAGES);
    chafa_set_n_threads(CHAFA_THREADS);
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, KEPT_ALLOCATION_BYTES);
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE_BYTES);
#endif
}

FrameWriter::~FrameWriter() {
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    if (sequences_ != nullptr) chafa_term_info_unref(sequences_);
}

void FrameWriter::forget_screen() { screen_known_ = false; }

void FrameWriter::append_graphics(std::string& out, std::string_view escape) const {
    if (!output_.tmux_passthrough) {
        out += escape;
        return;
    }
    out += "\x1bPtmux;";
    for (const char byte : escape) {
        if (byte == '\x1b') out += '\x1b';
        out += byte;
    }
    out += "\x1b\\";
}

void FrameWriter::move_pane(int top, int left) {
    if (top == output_.pane_top && left == output_.pane_left) return;
    output_.pane_top = top;
    output_.pane_left = left;
    screen_known_ = false;
}

void FrameWriter::end_cut_frame(std::string_view written, std::string& out) const {
    if (output_.graphics != Graphics::kitty) return;
    const std::size_t piece = written.rfind("\x1b_G");
    if (piece == std::string_view::npos) return;
    const std::string_view control = written.substr(piece, written.find(';', piece) - piece);
    if (control.find("m=1") != std::string_view::npos) append_graphics(out, LAST_KITTY_PIECE);
}

Graphics FrameWriter::graphics_for(const TerminalSize& size) const {
    if (output_.graphics == Graphics::sixel && !pixel_size_known(size)) return Graphics::symbols;
    return output_.graphics == Graphics::automatic ? Graphics::symbols : output_.graphics;
}

void FrameWriter::start_layout(const TerminalSize& size) {
    size_ = size;
    layout_known_ = true;
    screen_known_ = false;
    graphics_ = graphics_for(size);
    placement_ = graphics_ == Graphics::sixel ? place_unscaled_pixels(size, output_.size)
                                              : place_picture(size, graphics_ != Graphics::symbols, output_.size);
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    canvas_ = nullptr;
    if (graphics_ != Graphics::symbols && graphics_ != Graphics::sixel) return;

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, placement_.columns, placement_.rows);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    if (graphics_ == Graphics::sixel) {
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        chafa_canvas_config_set_cell_geometry(config, size.width_px / size.columns, size.height_px / size.rows);
    } else {
        ChafaCanvasMode mode = CHAFA_CANVAS_MODE_TRUECOLOR;
        switch (output_.colours) {
            case Colours::indexed256: mode = CHAFA_CANVAS_MODE_INDEXED_240; break;
            case Colours::sixteen: mode = CHAFA_CANVAS_MODE_INDEXED_16; break;
            case Colours::eight: mode = CHAFA_CANVAS_MODE_INDEXED_8; break;
            case Colours::none: mode = CHAFA_CANVAS_MODE_FGBG; break;
            case Colours::full:
            case Colours::automatic: break;
        }
        chafa_canvas_config_set_canvas_mode(config, mode);
        // The picture's flat colours, rather than averages of them.
        chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
        ChafaSymbolMap* symbols = chafa_symbol_map_new();
        if (output_.ascii) {
            // Without UTF-8, ASCII characters whose shapes still draw the picture.
            chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_ASCII);
        } else if (output_.console_font) {
            // The block symbols that every usual font of the Linux console
            // holds, as psfgettable lists Debian's Lat15-Fixed16,
            // Lat15-Terminus16, Lat2-Terminus16, Uni2-VGA16 and Uni3-Terminus16:
            // the full block and the light and medium shades.
            chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_SPACE);
            chafa_symbol_map_add_by_range(symbols, U'\u2588', U'\u2588');
            chafa_symbol_map_add_by_range(symbols, U'\u2591', U'\u2592');
        } else {
            chafa_symbol_map_add_by_tags(symbols,
                                         static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
        }
        chafa_symbol_map_remove_by_tags(
            symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED));
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_symbol_map_unref(symbols);
    }
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
}

// Pixel pictures are sent enlarged by whole pixels, so that a terminal
// scaling them smoothly keeps the pixels' edges: twice, unless the picture
// is shown no larger than it is.
int FrameWriter::enlargement() const {
    if (!pixel_size_known(size_)) return 2;
    const int shown_width = placement_.columns * (size_.width_px / size_.columns);
    const int shown_height = placement_.rows * (size_.height_px / size_.rows);
    return shown_width > SCREEN_WIDTH || shown_height > SCREEN_HEIGHT ? 2 : 1;
}

FrameCounts FrameWriter::write(const std::uint8_t* picture, const PixelPalette& palette, const TerminalSize& size,
                               std::string& out) {
    if (!layout_known_ || !(size == size_)) start_layout(size);
    FrameCounts counts;
    counts.graphics = graphics_;
    pixels_.resize(PICTURE_BYTES);
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) pixels_[i] = palette[picture[i]];
    if (screen_known_ && pixels_ == last_pixels_) return counts;

    const std::size_t mark = out.size();
    out += BEGIN_SYNCHRONIZED;
    const std::size_t body = out.size();
    if (!screen_known_) {
        out += CLEAR_SCREEN;
        out += clean_up();
        symbols_ = SymbolScreen{};
        symbols_.pen = {DEFAULT_COLOUR, DEFAULT_COLOUR};
        screen_known_ = true;
    }
    if (graphics_ == Graphics::symbols)
        write_symbols(pixels_.data(), out, counts);
    else
        write_pixels(picture, palette, pixels_.data(), out);
    last_pixels_ = pixels_;
    if (out.size() == body)
        out.resize(mark);
    else
        out += END_SYNCHRONIZED;
    return counts;
}

void FrameWriter::write_symbols(const std::uint32_t* pixels, std::string& out, FrameCounts& counts) {
    chafa_canvas_draw_all_pixels(canvas_, ARGB_PIXELS, reinterpret_cast<const std::uint8_t*>(pixels), SCREEN_WIDTH,
                                 SCREEN_HEIGHT, SCREEN_WIDTH * 4);
    wanted_.resize(static_cast<std::size_t>(placement_.columns) * static_cast<std::size_t>(placement_.rows));
    std::size_t i = 0;
    for (int row = 0; row < placement_.rows; ++row) {
        for (int column = 0; column < placement_.columns; ++column, ++i) {
            gint foreground = 0, background = 0;
            chafa_canvas_get_raw_colors_at(canvas_, column, row, &foreground, &background);
            wanted_[i] = shown_as(chafa_canvas_get_char_at(canvas_, column, row), foreground, background,
                                  output_.colours);
        }
    }
    const CellLeeway* leeway = nullptr;
    if (PictureLeeway::applies(output_.colours, output_.ascii)) {
        leeway_.measure(pixels, placement_);
        leeway = &leeway_;
    }
    counts.cells_changed = append_changed_cells(wanted_, placement_, size_.columns, output_.colours, symbols_, out, leeway);
}

void FrameWriter::write_pixels(const std::uint8_t* picture, const PixelPalette& palette, const std::uint32_t* pixels,
                               std::string& out) {
    const int scale = enlargement();
    const int width = SCREEN_WIDTH * scale, height = SCREEN_HEIGHT * scale;
    // tmux moves only its own cursor: through its passthrough the terminal
    // outside gets the move itself, to the picture's place in the pane.
    std::string lead;
    if (output_.tmux_passthrough)
        append_cursor_to(lead, placement_.top + output_.pane_top, placement_.left + output_.pane_left);
    else
        append_cursor_to(out, placement_.top, placement_.left);

    if (graphics_ == Graphics::sixel) {
        enlarged_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                enlarged_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    pixels[(y / scale) * SCREEN_WIDTH + x / scale];
        chafa_canvas_draw_all_pixels(canvas_, ARGB_PIXELS, reinterpret_cast<const std::uint8_t*>(enlarged_.data()),
                                     width, height, width * 4);
        // The sequences of every terminal chafa knows, sixel's among them.
        if (sequences_ == nullptr) sequences_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        GString* printed = chafa_canvas_print(canvas_, sequences_);
        lead.append(printed->str, printed->len);
        append_graphics(out, lead);
        g_string_free(printed, TRUE);
        return;
    }

    image_.clear();
    if (graphics_ == Graphics::kitty) {
        // RGB rows, each pixel repeated scale times across and each row scale times down.
        image_.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* row = pixels + (y / scale) * SCREEN_WIDTH;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t argb = row[x / scale];
                image_.push_back(static_cast<std::uint8_t>(argb >> 16));
                image_.push_back(static_cast<std::uint8_t>(argb >> 8));
                image_.push_back(static_cast<std::uint8_t>(argb));
            }
        }
        deflate_into(image_, packed_);
        encoded_.clear();
        append_base64(encoded_, packed_.data(), packed_.size());
        std::string piece;
        for (std::size_t start = 0; start < encoded_.size() || start == 0; start += KITTY_CHUNK) {
            const bool more = start + KITTY_CHUNK < encoded_.size();
            // kitty places the picture where the cursor is as its last piece
            // comes, and tmux may move the cursor between pieces.
            piece.assign(more ? std::string{} : lead);
            piece += "\x1b_G";
            if (start == 0) {
                // One image and one placement, replaced by every picture; no replies, the cursor stays.
                piece += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=";
                append_number(piece, width);
                piece += ",v=";
                append_number(piece, height);
                piece += ",c=";
                append_number(piece, placement_.columns);
                piece += ",r=";
                append_number(piece, placement_.rows);
                piece += ',';
            }
            piece += more ? "m=1;" : "m=0;";
            piece.append(encoded_, start, KITTY_CHUNK);
            piece += "\x1b\\";
            append_graphics(out, piece);
        }
        return;
    }

    // iTerm2: a palette PNG, each row led by filter type 0.
    image_.reserve(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        image_.push_back(0);
        const std::uint8_t* row = picture + (y / scale) * SCREEN_WIDTH;
        for (int x = 0; x < width; ++x) image_.push_back(row[x / scale]);
    }
    deflate_into(image_, packed_);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::array<std::uint8_t, 13> header = {
        0, 0, static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
        0, 0, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
        8, 3, 0, 0, 0};
    append_png_chunk(png, "IHDR", header.data(), header.size());
    std::array<std::uint8_t, 256 * 3> colours{};
    for (std::size_t i = 0; i < 256; ++i) {
        colours[i * 3] = static_cast<std::uint8_t>(palette[i] >> 16);
        colours[i * 3 + 1] = static_cast<std::uint8_t>(palette[i] >> 8);
        colours[i * 3 + 2] = static_cast<std::uint8_t>(palette[i]);
    }
    append_png_chunk(png, "PLTE", colours.data(), colours.size());
    append_png_chunk(png, "IDAT", packed_.data(), packed_.size());
    append_png_chunk(png, "IEND", nullptr, 0);
    lead += "\x1b]1337;File=inline=1;size=";
    append_number(lead, static_cast<long long>(png.size()));
    lead += ";width=";
    append_number(lead, placement_.columns);
    lead += ";height=";
    append_number(lead, placement_.rows);
    lead += ";preserveAspectRatio=0:";
    append_base64(lead, png.data(), png.size());
    lead += '\a';
    append_graphics(out, lead);
}

}  // namespace vornikalo::platform::terminal_screen

// vornikalo-rasterize-font: draws the demo's 66 glyphs from a TrueType font
// into the font image assets/font.pbm. Run once by hand when the font changes;
// the normal build only encodes the image it wrote.
//
// The demo draws a glyph from every second column of its rectangle and
// resamples its rows to 26 screen rows. So each glyph is rendered, hinted and
// thresholded by FreeType, at the screen's width (one pixel per drawn column)
// and at the rectangle's own height, and its columns are laid into the image
// two apart. The columns between them are never drawn: each is made ink or
// background so that the run-length coding of the image is as short as it
// can be, which is what lets the whole font fit its block. Pixels outside
// every rectangle stay background, so the image reads clean.
//
// Vertical layout: capitals and digits fill their rectangles' height; lower
// case shares one size and one baseline (row 61), the ascenders at the top of
// the rectangles and the descenders of g, j, p, q and y below the baseline.
// Every glyph keeps its last drawn column empty, the space to the next glyph.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "assets/asset_sources.h"
#include "effects/messages.h"
#include "video/assets.h"

namespace {

namespace va = vornikalo;

#ifndef VORNIKALO_ASSET_SOURCES
#define VORNIKALO_ASSET_SOURCES "assets"
#endif

constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
constexpr int LOWER_CASE_BASELINE = 61;  // first row below the lower case's baseline

struct Settings {
    std::string font = DEFAULT_FONT;
    std::string output = std::string(VORNIKALO_ASSET_SOURCES) + "/" + asset_tools::FONT_SOURCE;
    double width_scale = 0.5;  // horizontal size against vertical size, on screen
    bool autohint = false;
    bool report = false;
};

constexpr const char* USAGE =
    "usage: vornikalo-rasterize-font [--font FILE.ttf] [--output FILE.pbm] [--width-scale F]\n"
    "    [--autohint] [--report]\n"
    "Draws the 66 glyphs of the demo's font into the font image (default: the source\n"
    "tree's assets/font.pbm) from a TrueType font (default: DejaVu Sans Condensed Bold).\n"
    "  --width-scale F  horizontal size against vertical size, 0.2 .. 2 (default 0.5:\n"
    "                   the demo draws every second column)\n"
    "  --autohint       FreeType's own hinting instead of the font's\n"
    "  --report         each glyph's size against its rectangle\n"
    "Then run vornikalo-make-assets to encode it into zizido.1.\n";

// What each glyph number stands for, in Unicode.
constexpr std::array<char32_t, va::GLYPH_COUNT + 1> GLYPH_CHARACTERS = [] {
    std::array<char32_t, va::GLYPH_COUNT + 1> c{};
    for (int i = 0; i < 26; ++i) c[1 + i] = U'A' + i;
    c[27] = U'\u00C4';
    c[28] = U'\u00D6';
    for (int i = 0; i < 26; ++i) c[29 + i] = U'a' + i;
    c[55] = U'\u00E4';
    c[56] = U'\u00F6';
    for (int i = 0; i < 10; ++i) c[57 + i] = U'0' + i;
    return c;
}();

bool is_lower_case(int glyph) { return glyph >= 29 && glyph <= 56; }

std::string glyph_name(int glyph) {
    const char32_t c = GLYPH_CHARACTERS[glyph];
    if (c < 128) return std::string(1, static_cast<char>(c));
    switch (c) {
        case U'\u00C4': return "\xC3\x84";
        case U'\u00D6': return "\xC3\x96";
        case U'\u00E4': return "\xC3\xA4";
        default: return "\xC3\xB6";
    }
}

// A rendered glyph: its ink, trimmed, and where the ink sits against the
// baseline (top: rows of ink above it).
struct Ink {
    int width = 0, height = 0;
    int top = 0;
    std::vector<std::uint8_t> bits;
    std::uint8_t at(int x, int y) const { return bits[static_cast<std::size_t>(y) * width + x]; }
};

class Rasterizer {
public:
    explicit Rasterizer(const Settings& settings) : settings_(settings) {}
    ~Rasterizer() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }

    bool open(std::string& error) {
        if (FT_Init_FreeType(&library_) != 0) {
            error = "cannot start FreeType";
            return false;
        }
        if (FT_New_Face(library_, settings_.font.c_str(), 0, &face_) != 0) {
            error = "cannot open the font " + settings_.font;
            return false;
        }
        return true;
    }

    std::string name() const {
        return std::string(face_->family_name ? face_->family_name : "?") + " " +
               (face_->style_name ? face_->style_name : "");
    }

    // The glyph at width x height pixels per em, both in 1/64 pixel.
    Ink render(char32_t character, long width_64, long height_64) {
        Ink ink;
        if (FT_Set_Char_Size(face_, width_64, height_64, 72, 72) != 0) return ink;
        FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
        if (settings_.autohint) flags |= FT_LOAD_FORCE_AUTOHINT;
        if (FT_Load_Char(face_, character, flags) != 0) return ink;
        const FT_Bitmap& b = face_->glyph->bitmap;
        int x0 = std::numeric_limits<int>::max(), x1 = -1, y0 = std::numeric_limits<int>::max(), y1 = -1;
        const auto bit = [&](int x, int y) {
            return (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1;
        };
        for (int y = 0; y < static_cast<int>(b.rows); ++y)
            for (int x = 0; x < static_cast<int>(b.width); ++x)
                if (bit(x, y)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        if (x1 < 0) return ink;
        ink.width = x1 - x0 + 1;
        ink.height = y1 - y0 + 1;
        ink.top = face_->glyph->bitmap_top - y0;
        ink.bits.resize(static_cast<std::size_t>(ink.width) * ink.height);
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x)
                ink.bits[static_cast<std::size_t>(y) * ink.width + x] =
                    static_cast<std::uint8_t>(bit(x0 + x, y0 + y));
        return ink;
    }

    // The smallest vertical size at which the glyph's ink is exactly rows
    // high; where hinting jumps over that height, the largest size that
    // stays below it.
    long height_for_rows(char32_t character, int rows) {
        long below = 0;
        for (long h = rows * 64 / 2; h <= rows * 64 * 2; ++h) {
            const int height = render(character, width_for(h), h).height;
            if (height == rows) return h;
            if (height < rows) below = h;
        }
        return below;
    }

    long width_for(long height_64) const {
        return std::max(64L, static_cast<long>(height_64 * settings_.width_scale));
    }

private:
    const Settings& settings_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Makes a glyph that hinting left short exactly rows high by repeating its
// middle row, where a round or straight-sided letter changes least.
void fill_height(Ink& ink, int rows) {
    while (ink.height > 0 && ink.height < rows) {
        const auto middle = ink.bits.begin() + static_cast<long>(ink.height / 2) * ink.width;
        const std::vector<std::uint8_t> row(middle, middle + ink.width);
        ink.bits.insert(middle, row.begin(), row.end());
        ++ink.height;
    }
}

// The image being built: the value of every pixel a glyph shows, and which
// pixels are free, inside a rectangle between two drawn columns. Every other
// pixel is background.
struct FontImage {
    std::vector<std::uint8_t> ink = std::vector<std::uint8_t>(
        static_cast<std::size_t>(asset_tools::FONT_SOURCE_WIDTH) * asset_tools::FONT_SOURCE_ROWS);
    std::vector<std::uint8_t> shown = std::vector<std::uint8_t>(ink.size());
    std::vector<std::uint8_t> free = std::vector<std::uint8_t>(ink.size());

    bool set(int x, int y, std::uint8_t value, std::string& error) {
        const std::size_t i = static_cast<std::size_t>(y) * asset_tools::FONT_SOURCE_WIDTH + x;
        if (shown[i] && ink[i] != value) {
            error = "two glyphs need different values at column " + std::to_string(x) + ", row " +
                    std::to_string(y);
            return false;
        }
        shown[i] = 1;
        ink[i] = value;
        return true;
    }
};

// Places the screen-resolution glyph (columns 0..W-1, rows relative to the
// rectangle's top) into the image, one drawn column every second pixel.
bool place_glyph(const va::GlyphRect& r, const Ink& ink, int first_row, FontImage& image,
                 std::string& error) {
    const int columns = (r.right - r.left + 1) / 2;
    const int rows = r.bottom - r.top;
    const int ink_columns = columns - 1;  // the last column is the space after the glyph
    const int offset = (ink_columns - ink.width) / 2;
    for (int y = 0; y < rows; ++y)
        for (int j = 0; j < columns; ++j) {
            const int ix = j - offset;
            const int iy = y - first_row;
            const bool on = ix >= 0 && ix < ink.width && iy >= 0 && iy < ink.height && ink.at(ix, iy);
            if (!image.set(r.left + 2 * j, r.top + y, on, error)) return false;
            if (r.left + 2 * j + 1 < r.right)
                image.free[static_cast<std::size_t>(r.top + y) * asset_tools::FONT_SOURCE_WIDTH +
                           r.left + 2 * j + 1] = 1;
        }
    return true;
}

// Chooses the free pixels so that each decoder row of the flat image codes
// in as few bytes as it can: a run of one costs one byte, a longer one two
// (both values are literal bytes). Ties keep the background.
void fill_unshown(FontImage& image) {
    constexpr int LONGEST = 63;
    constexpr long long BYTE = 1 << 20;  // cost unit; extra ink pixels break ties
    const int width = va::FONT_IMAGE_WIDTH;
    for (int row = 0; row < va::FONT_IMAGE_ROWS; ++row) {
        const std::size_t base = static_cast<std::size_t>(row) * width;
        // cost[x][v][L]: the cheapest coding of pixels 0..x that ends in a run
        // of value v and length L (1..63), that open run not yet counted;
        // came_from[x][v]: the run before a run of v that starts at x, as
        // value * 64 + length.
        std::vector<std::array<std::array<long long, LONGEST + 1>, 2>> cost(width);
        std::vector<std::array<std::uint8_t, 2>> came_from(width);
        constexpr long long NONE = std::numeric_limits<long long>::max() / 4;
        const auto close = [](int length) { return length == 1 ? BYTE : 2 * BYTE; };
        for (int x = 0; x < width; ++x) {
            for (auto& v : cost[x]) v.fill(NONE);
            const bool shown = !image.free[base + x] || image.shown[base + x];
            for (int v = 0; v < 2; ++v) {
                if (shown && image.ink[base + x] != v) continue;
                const long long extra = (!shown && v == 1) ? 1 : 0;
                if (x == 0) {
                    cost[0][v][1] = extra;
                    continue;
                }
                // Continue a run of v, or start one after the cheapest run that ends here.
                for (int length = 2; length <= LONGEST; ++length)
                    if (cost[x - 1][v][length - 1] < NONE)
                        cost[x][v][length] = cost[x - 1][v][length - 1] + extra;
                long long best = NONE;
                int best_from = 0, best_length = 0;
                for (int u = 0; u < 2; ++u)
                    for (int length = 1; length <= LONGEST; ++length) {
                        if (cost[x - 1][u][length] >= NONE || (u == v && length < LONGEST)) continue;
                        const long long c = cost[x - 1][u][length] + close(length);
                        if (c < best) {
                            best = c;
                            best_from = u;
                            best_length = length;
                        }
                    }
                if (best < NONE) {
                    cost[x][v][1] = best + extra;
                    came_from[x][v] = static_cast<std::uint8_t>(best_from * 64 + best_length);
                }
            }
        }
        long long best = NONE;
        int v = 0, length = 1;
        for (int u = 0; u < 2; ++u)
            for (int l = 1; l <= LONGEST; ++l)
                if (cost[width - 1][u][l] < NONE && cost[width - 1][u][l] + close(l) < best) {
                    best = cost[width - 1][u][l] + close(l);
                    v = u;
                    length = l;
                }
        for (int x = width - 1; x >= 0; --x) {
            image.ink[base + x] = static_cast<std::uint8_t>(v);
            if (x == 0) break;
            if (length > 1) {
                --length;
            } else {
                const int from = came_from[x][v];
                v = from / 64;
                length = from % 64;
            }
        }
    }
    // The tail of the last row, past the decoder's count, is never read.
    for (std::size_t i = static_cast<std::size_t>(va::FONT_IMAGE_ROWS) * width; i < image.ink.size(); ++i)
        image.ink[i] = 0;
}

bool rasterize(const Settings& settings, std::string& error) {
    Rasterizer font(settings);
    if (!font.open(error)) return false;
    va::Messages messages;
    va::build_glyph_table(messages, 1, 1);
    const auto& glyphs = messages.GlyphTable;
    FontImage image;

    // Lower case: one size, at which the ascender of 'l' reaches from the
    // rectangles' top to the baseline. Capitals and digits: each its own
    // height, at the width of 'H' filling its rectangle, so that their
    // strokes match.
    const va::GlyphRect& l = glyphs[va::glyph_number('l')];
    const long lower_height = font.height_for_rows(U'l', LOWER_CASE_BASELINE - l.top);
    const long lower_width = font.width_for(lower_height);
    const va::GlyphRect& h = glyphs[va::glyph_number('H')];
    const long capital_width = font.width_for(font.height_for_rows(U'H', h.bottom - h.top));

    for (int g = 1; g <= va::GLYPH_COUNT; ++g) {
        const va::GlyphRect& r = glyphs[g];
        const int columns = (r.right - r.left + 1) / 2;
        const int rows = r.bottom - r.top;
        long height = lower_height, width = lower_width;
        if (!is_lower_case(g)) {
            height = font.height_for_rows(GLYPH_CHARACTERS[g], rows);
            width = capital_width;
        }
        Ink ink = font.render(GLYPH_CHARACTERS[g], width, height);
        if (ink.width == 0) {
            error = "the font has no glyph for " + glyph_name(g);
            return false;
        }
        // Narrowed until it leaves its last column free.
        while (ink.width > columns - 1 && width > 64) {
            width -= 4;
            ink = font.render(GLYPH_CHARACTERS[g], width, height);
        }
        if (!is_lower_case(g)) fill_height(ink, rows);
        int first_row = 0;
        if (is_lower_case(g)) first_row = LOWER_CASE_BASELINE - r.top - ink.top;
        if (first_row < 0 || first_row + ink.height > rows)
            std::fprintf(stderr, "warning: glyph %d (%s) is cut: rows %d..%d of 0..%d\n", g,
                         glyph_name(g).c_str(), first_row, first_row + ink.height - 1, rows - 1);
        if (settings.report)
            std::printf("%2d %s  %2d x %2d in %2d x %2d  size %.2f x %.2f\n", g, glyph_name(g).c_str(),
                        ink.width, ink.height, columns - 1, rows, width / 64.0, height / 64.0);
        if (!place_glyph(r, ink, first_row, image, error)) return false;
    }
    fill_unshown(image);

    asset_tools::Bitmap bitmap{asset_tools::FONT_SOURCE_WIDTH, asset_tools::FONT_SOURCE_ROWS, image.ink};
    std::vector<std::uint8_t> values(bitmap.bits.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = bitmap.bits[i] ? asset_tools::FONT_INK : asset_tools::FONT_BACKGROUND;
    const std::size_t bytes = asset_tools::encode_rows(values.data(), va::FONT_IMAGE_WIDTH, va::FONT_IMAGE_ROWS).size();
    std::printf("font: %zu of %zu bytes\n", bytes, va::FONT_BLOCK_BYTES);
    const std::string comment =
        "The demo's font: 66 glyphs at their rectangles, black is ink. Drawn by\n"
        "vornikalo-rasterize-font from " + font.name() + "; edit freely, then run\n"
        "vornikalo-make-assets. Each glyph is shown from every second column.";
    return asset_tools::write_pbm(settings.output, bitmap, comment, error);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "--font" && has_value) {
            settings.font = argv[++i];
        } else if (arg == "--output" && has_value) {
            settings.output = argv[++i];
        } else if (arg == "--width-scale" && has_value) {
            const char* text = argv[++i];
            char* end = nullptr;
            settings.width_scale = std::strtod(text, &end);
            if (end == text || *end != '\0' || !(settings.width_scale >= 0.2 && settings.width_scale <= 2)) {
                std::fprintf(stderr, "vornikalo-rasterize-font: --width-scale takes 0.2 .. 2, not '%s'\n", text);
                return 2;
            }
        } else if (arg == "--autohint") {
            settings.autohint = true;
        } else if (arg == "--report") {
            settings.report = true;
        } else {
            std::fprintf(stderr, "vornikalo-rasterize-font: bad argument '%s'\n%s", arg.c_str(), USAGE);
            return 2;
        }
    }
    std::string error;
    if (!rasterize(settings, error)) {
        std::fprintf(stderr, "vornikalo-rasterize-font: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

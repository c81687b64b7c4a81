// Bytes the terminal back end writes per frame, over a whole run.
//
// The frames are the capture tool's whole run of the shipped asset file
// (vornikalo-capture --seed S --png DIR: every frame's palette indices and
// palette), given in turn to the frame writer the terminal back end uses, as
// one terminal of each size and kind would receive them. For each: the
// median, 90th percentile and largest frame, and beside them, from the same
// frames:
// - floor: the cells written (block symbols), one byte each at least;
// - whole: the same writer drawing every frame whole on a cleared screen;
// - chafa: chafa_canvas_print of the whole picture, as the back end wrote
//   every frame before (for kitty: 32-bit pixels at the pane's pixel size);
// - the look (block symbols in 24-bit and 256 colours): the PSNR of the
//   picture the cells on the screen draw after each frame, on their 8 x 8
//   sub-pixels, against the frame there (the mean over the frames, in dB);
// - the writer's time and CPU time a frame (all threads of the process).
//
//   vornikalo_terminal_bytes [--seed S] [--capture PATH] [--only TEXT]
//
// --only measures only the terminals whose names hold TEXT.
#include <chafa.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "terminal/terminal_frames.h"
#include "host/pixels.h"

namespace {

using vornikalo::PICTURE_BYTES;
using vornikalo::SCREEN_HEIGHT;
using vornikalo::SCREEN_WIDTH;
using namespace vornikalo::platform;
using namespace vornikalo::platform::terminal_screen;

struct Frame {
    std::vector<std::uint8_t> indices;
    PixelPalette palette;
};

struct Case {
    const char* name;
    TerminalSize size;
    Output output;
};

std::vector<Frame> read_frames(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Frame> frames;
    for (const auto& file : files) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, file.c_str())) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            std::exit(2);
        }
        image.format = PNG_FORMAT_RGB_COLORMAP;
        Frame frame;
        frame.indices.resize(PICTURE_BYTES);
        std::vector<std::uint8_t> colours(256 * 3);
        if (image.width != SCREEN_WIDTH || image.height != SCREEN_HEIGHT ||
            !png_image_finish_read(&image, nullptr, frame.indices.data(), 0, colours.data())) {
            std::fprintf(stderr, "%s is not a 320 x 200 palette picture\n", file.c_str());
            std::exit(2);
        }
        for (int i = 0; i < 256; ++i)
            frame.palette[i] = 0xff000000u | std::uint32_t{colours[i * 3]} << 16 |
                               std::uint32_t{colours[i * 3 + 1]} << 8 | colours[i * 3 + 2];
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<Frame> capture_run(const std::string& capture, unsigned long long seed) {
    char folder[] = "/tmp/vornikalo-terminal-bytes-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    const std::string dir = std::string(folder) + "/frames";
    const std::string command =
        "'" + capture + "' --seed " + std::to_string(seed) + " --png '" + dir + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the capture run failed: %s\n", command.c_str());
        std::exit(2);
    }
    std::vector<Frame> frames = read_frames(dir);
    std::filesystem::remove_all(folder);
    return frames;
}

// Bytes of chafa_canvas_print for the whole picture, configured as the back
// end configured chafa before it wrote the frames itself.
std::size_t chafa_print_bytes(const Frame& frame, const Case& c, ChafaCanvas*& canvas, ChafaTermInfo* info) {
    const bool kitty = c.output.graphics == Graphics::kitty;
    const Placement placement = place_picture(c.size, kitty);
    if (canvas == nullptr) {
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_geometry(config, placement.columns, placement.rows);
        ChafaCanvasMode mode = CHAFA_CANVAS_MODE_TRUECOLOR;
        if (c.output.colours == Colours::indexed256) mode = CHAFA_CANVAS_MODE_INDEXED_240;
        if (c.output.colours == Colours::sixteen) mode = CHAFA_CANVAS_MODE_INDEXED_16;
        chafa_canvas_config_set_canvas_mode(config, mode);
        chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
        if (kitty) {
            chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
            chafa_canvas_config_set_cell_geometry(config, c.size.width_px / c.size.columns,
                                                  c.size.height_px / c.size.rows);
        }
        ChafaSymbolMap* symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
        chafa_symbol_map_remove_by_tags(symbols,
                                        static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED));
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_symbol_map_unref(symbols);
        canvas = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
    }
    std::vector<std::uint32_t> pixels(PICTURE_BYTES);
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) pixels[i] = frame.palette[frame.indices[i]];
    constexpr ChafaPixelType argb = std::endian::native == std::endian::little ? CHAFA_PIXEL_BGRA8_UNASSOCIATED
                                                                               : CHAFA_PIXEL_ARGB8_UNASSOCIATED;
    chafa_canvas_draw_all_pixels(canvas, argb, reinterpret_cast<const std::uint8_t*>(pixels.data()), SCREEN_WIDTH,
                                 SCREEN_HEIGHT, SCREEN_WIDTH * 4);
    GString* printed = chafa_canvas_print(canvas, info);
    const std::size_t bytes = printed->len;
    g_string_free(printed, TRUE);
    return bytes;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The squared error of the cells on the screen against the frame on their
// sub-pixels, and how many channel values it is over (0 where a cell's
// look cannot be weighed).
struct SquaredError {
    double sum = 0, values = 0;
};

SquaredError screen_error(const SymbolScreen& screen, const std::vector<std::uint32_t>& pixels, Colours colours) {
    PictureLeeway scorer(colours);
    scorer.measure(pixels.data(), screen.placement);
    SquaredError error;
    for (std::size_t i = 0; i < screen.cells.size(); ++i) {
        const long long distance = scorer.distance(i, screen.cells[i]);
        if (distance < 0) continue;
        error.sum += static_cast<double>(distance);
        error.values += 64 * 3;
    }
    return error;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long seed = 1;
    std::string capture = VORNIKALO_CAPTURE;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--capture")
            capture = argv[i + 1];
        else if (option == "--only")
            only = argv[i + 1];
    }
    const std::vector<Frame> frames = capture_run(capture, seed);
    std::printf("%zu frames of the seed-%llu run; bytes per frame (KB = 1000 bytes)\n\n", frames.size(), seed);
    std::printf("| terminal | median | 90 %% | largest | floor: cells written, a byte each (median) | whole (median) | chafa (median) | "
                "look (PSNR) | writer time (median) | writer CPU a frame |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");

    const Case cases[] = {
        {"80 x 24, 24-bit", {80, 24, 0, 0}, {Graphics::symbols, Colours::full, false}},
        {"200 x 60, 24-bit", {200, 60, 0, 0}, {Graphics::symbols, Colours::full, false}},
        {"80 x 24, 256 colours", {80, 24, 0, 0}, {Graphics::symbols, Colours::indexed256, false}},
        {"200 x 60, 256 colours", {200, 60, 0, 0}, {Graphics::symbols, Colours::indexed256, false}},
        {"80 x 24, 16 colours", {80, 24, 0, 0}, {Graphics::symbols, Colours::sixteen, false}},
        {"80 x 24, 8 colours", {80, 24, 0, 0}, {Graphics::symbols, Colours::eight, false}},
        {"80 x 24, no colour", {80, 24, 0, 0}, {Graphics::symbols, Colours::none, false}},
        {"80 x 24, 24-bit, ASCII", {80, 24, 0, 0}, {Graphics::symbols, Colours::full, true}},
        {"kitty, 80 x 24 of 10 x 20 px", {80, 24, 800, 480}, {Graphics::kitty, Colours::full, false}},
        {"kitty, 200 x 60 of 10 x 20 px", {200, 60, 2000, 1200}, {Graphics::kitty, Colours::full, false}},
        {"iTerm2, 80 x 24 of 10 x 20 px", {80, 24, 800, 480}, {Graphics::iterm, Colours::full, false}},
        {"sixel, 80 x 24 of 10 x 20 px", {80, 24, 800, 480}, {Graphics::sixel, Colours::full, false}},
    };
    ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    for (const Case& c : cases) {
        if (std::string(c.name).find(only) == std::string::npos) continue;
        FrameWriter writer(c.output), whole_writer(c.output);
        ChafaCanvas* old_canvas = nullptr;
        const bool chafa_before = c.output.graphics == Graphics::kitty ||
                                  (c.output.graphics == Graphics::symbols && !c.output.ascii &&
                                   c.output.colours != Colours::none && c.output.colours != Colours::eight);
        const bool weighed = c.output.graphics == Graphics::symbols && PictureLeeway::applies(c.output.colours, c.output.ascii);
        std::vector<double> bytes, changed, whole, chafa, micros, psnr;
        std::vector<std::uint32_t> pixels(PICTURE_BYTES);
        double cpu = 0;
        std::string out;
        for (const Frame& frame : frames) {
            out.clear();
            const double cpu_start = cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            const FrameCounts counts = writer.write(frame.indices.data(), frame.palette, c.size, out);
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            cpu += cpu_seconds() - cpu_start;
            if (weighed) {
                for (std::size_t i = 0; i < PICTURE_BYTES; ++i) pixels[i] = frame.palette[frame.indices[i]];
                const SquaredError error = screen_error(writer.shown_cells(), pixels, c.output.colours);
                if (error.values > 0)
                    psnr.push_back(error.sum > 0 ? 10 * std::log10(255.0 * 255.0 * error.values / error.sum) : 99);
            }
            bytes.push_back(static_cast<double>(out.size()));
            changed.push_back(static_cast<double>(counts.cells_changed));
            out.clear();
            whole_writer.forget_screen();
            whole_writer.write(frame.indices.data(), frame.palette, c.size, out);
            whole.push_back(static_cast<double>(out.size()));
            if (chafa_before) chafa.push_back(static_cast<double>(chafa_print_bytes(frame, c, old_canvas, info)));
        }
        if (old_canvas != nullptr) chafa_canvas_unref(old_canvas);
        const auto kb = [](double b) { return b / 1000; };
        std::printf("| %s | %.1f KB | %.1f KB | %.1f KB | ", c.name, kb(percentile(bytes, 0.5)),
                    kb(percentile(bytes, 0.9)), kb(percentile(bytes, 1.0)));
        if (c.output.graphics == Graphics::symbols)
            std::printf("%.0f (%.1f KB) | ", percentile(changed, 0.5), kb(percentile(changed, 0.5)));
        else
            std::printf("- | ");
        std::printf("%.1f KB | ", kb(percentile(whole, 0.5)));
        if (chafa_before)
            std::printf("%.1f KB | ", kb(percentile(chafa, 0.5)));
        else
            std::printf("- | ");
        if (!psnr.empty()) {
            double mean = 0;
            for (const double value : psnr) mean += value / static_cast<double>(psnr.size());
            std::printf("%.2f dB | ", mean);
        } else {
            std::printf("- | ");
        }
        std::printf("%.2f ms | %.2f ms |\n", percentile(micros, 0.5) / 1000,
                    cpu * 1000 / static_cast<double>(frames.size()));
        std::fflush(stdout);
    }
    chafa_term_info_unref(info);
    return 0;
}

// The demo in an SDL2 window: 8-bit indices -> ARGB through the palette ->
// streaming texture -> scaled to the window.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/platform.h"
#include "platform/vga_palette.h"

namespace vornikalo::platform {

namespace {

const auto program_start = std::chrono::steady_clock::now();

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::uint32_t argb[256] = {};
    std::uint32_t pixels[PICTURE_BYTES] = {};
    bool key_waiting = false;
};

Window screen;

void redraw() {
    if (screen.renderer == nullptr) return;
    SDL_UpdateTexture(screen.texture, nullptr, screen.pixels, PICTURE_WIDTH * 4);
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    SDL_RenderCopy(screen.renderer, screen.texture, nullptr, nullptr);
    SDL_RenderPresent(screen.renderer);
}

void handle_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) screen.key_waiting = true;
        if (event.type == SDL_WINDOWEVENT) redraw();
    }
}

void close_window() {
    if (screen.window == nullptr) return;
    SDL_DestroyTexture(screen.texture);
    SDL_DestroyRenderer(screen.renderer);
    SDL_DestroyWindow(screen.window);
    SDL_Quit();
    screen.window = nullptr;
    screen.renderer = nullptr;
    screen.texture = nullptr;
}

void open_window() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        stop_program(1, std::string("\nvornikalo: no display is available (") + SDL_GetError() +
                            "); vornikalo-capture renders the demo without one");
    screen.window = SDL_CreateWindow("Vornikalo 99", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     960, 720, SDL_WINDOW_RESIZABLE);
    if (screen.window != nullptr) screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
    if (screen.renderer != nullptr)
        screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH,
                                           PICTURE_HEIGHT);
    if (screen.texture == nullptr)
        stop_program(1, std::string("\nvornikalo: cannot open the window: ") + SDL_GetError());
    SDL_RenderSetLogicalSize(screen.renderer, 960, 720);
}

}  // namespace

void set_video_mode(std::uint8_t mode) {
    if (mode == VIDEO_MODE_GRAPHICS) {
        if (screen.window == nullptr) open_window();
        const Palette6 defaults = vga_default_palette();
        for (int i = 0; i < 256; ++i)
            set_palette_entry(static_cast<std::uint8_t>(i), defaults[i].red, defaults[i].green,
                              defaults[i].blue);
        clear_picture();
    } else {
        close_window();
        console_write("\n");
        console_flush();
    }
}

void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
    screen.argb[index] = 0xff000000u | std::uint32_t{scale_6_to_8(red & 63)} << 16 |
                         std::uint32_t{scale_6_to_8(green & 63)} << 8 |
                         scale_6_to_8(blue & 63);
}

void show_picture(const std::uint8_t* picture) {
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) screen.pixels[i] = screen.argb[picture[i]];
    redraw();
}

void clear_picture() {
    for (std::uint32_t& pixel : screen.pixels) pixel = screen.argb[0];
    redraw();
}

bool key_pressed() {
    handle_events();
    return screen.key_waiting;
}

void delay_ms(std::uint16_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        handle_events();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
}

std::uint16_t read_timer_ticks() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - program_start);
    return timer_ticks_after_ms(static_cast<std::uint64_t>(elapsed.count()));
}

std::uint64_t time_of_day_seed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void console_clear() {}
void console_write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void console_flush() { std::fflush(stdout); }

}  // namespace vornikalo::platform

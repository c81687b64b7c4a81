// The demo in an SDL2 window. Each picture goes through this chain:
//
//   320 x 200 palette indices
//   -> 32-bit ARGB pixels through the palette (6-bit components scaled to 8)
//   -> a 320 x 200 streaming texture
//   -> enlarged by whole pixels (nearest) into a render-target texture at
//      least as large as the shown picture on each axis
//   -> scaled smoothly (linear) to the 4:3 rectangle in the middle of the
//      window, black borders around it.
//
// The whole-pixel step keeps every pixel's edges crisp and every pixel the
// same size; the smooth step only covers the last fraction, including the
// pixels' height of 1.2 times their width. Sizes are those of the drawable,
// so a high-DPI display gets a window of the same apparent size.
#include "platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>

#include "platform/host_files.h"

namespace vornikalo::platform::sdl_window {

namespace {

constexpr const char* TITLE = "Vornikalo 99";
constexpr int INITIAL_WIDTH = 960;
constexpr int INITIAL_HEIGHT = 720;
constexpr int ASPECT_X = 4;
constexpr int ASPECT_Y = 3;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture = nullptr;   // 320 x 200, streaming
    SDL_Texture* enlarged = nullptr;  // whole multiples of 320 x 200, render target
    int enlarged_x = 0;               // its factors
    int enlarged_y = 0;
    bool key_waiting = false;
    bool needs_redraw = false;
    // The last picture as pixels, to fill new textures after a device reset.
    std::uint32_t pixels[PICTURE_BYTES] = {};
};

Window state;

// The largest 4:3 rectangle that fits, centred.
SDL_Rect picture_rect(int width, int height) {
    int w = width;
    int h = width * ASPECT_Y / ASPECT_X;
    if (h > height) {
        h = height;
        w = height * ASPECT_X / ASPECT_Y;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

[[noreturn]] void fail(const char* what) {
    const std::string message = std::string("vornikalo: cannot ") + what + ": " + SDL_GetError();
    close();
    stop_program({1, "\n" + message});
}

void destroy_textures() {
    if (state.enlarged != nullptr) SDL_DestroyTexture(state.enlarged);
    if (state.picture != nullptr) SDL_DestroyTexture(state.picture);
    state.enlarged = nullptr;
    state.picture = nullptr;
    state.enlarged_x = state.enlarged_y = 0;
}

void create_picture_texture() {
    state.picture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (state.picture == nullptr) fail("make the picture's texture");
    SDL_SetTextureScaleMode(state.picture, SDL_ScaleModeNearest);
    SDL_UpdateTexture(state.picture, nullptr, state.pixels, SCREEN_WIDTH * 4);
}

// Whole-pixel factors that reach the shown size on each axis, within the
// renderer's largest texture.
void fit_enlarged_texture(const SDL_Rect& shown) {
    int x = std::max(1, (shown.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH);
    int y = std::max(1, (shown.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(state.renderer, &info) == 0) {
        if (info.max_texture_width > 0) x = std::min(x, std::max(1, info.max_texture_width / SCREEN_WIDTH));
        if (info.max_texture_height > 0)
            y = std::min(y, std::max(1, info.max_texture_height / SCREEN_HEIGHT));
    }
    if (state.enlarged != nullptr && x == state.enlarged_x && y == state.enlarged_y) return;
    if (state.enlarged != nullptr) SDL_DestroyTexture(state.enlarged);
    state.enlarged = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                       SCREEN_WIDTH * x, SCREEN_HEIGHT * y);
    if (state.enlarged == nullptr) fail("make the enlarged picture's texture");
    SDL_SetTextureScaleMode(state.enlarged, SDL_ScaleModeLinear);
    state.enlarged_x = x;
    state.enlarged_y = y;
}

void redraw() {
    state.needs_redraw = false;
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(state.renderer, &width, &height) != 0 || width <= 0 || height <= 0) return;
    const SDL_Rect shown = picture_rect(width, height);
    fit_enlarged_texture(shown);
    SDL_SetRenderTarget(state.renderer, state.enlarged);
    SDL_RenderCopy(state.renderer, state.picture, nullptr, nullptr);
    SDL_SetRenderTarget(state.renderer, nullptr);
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    SDL_RenderCopy(state.renderer, state.enlarged, nullptr, &shown);
    SDL_RenderPresent(state.renderer);
}

void toggle_fullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(state.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    state.needs_redraw = true;
}

bool is_fullscreen_key(const SDL_Keysym& key) {
    const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
    return key.sym == SDLK_F11 || (enter && (key.mod & KMOD_ALT) != 0);
}

// Shift, Ctrl, Alt and the lock keys alone put no key in the PC's keyboard
// buffer, so they do not end the demo (and Alt can begin Alt+Enter).
bool is_modifier_key(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_LALT: case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RCTRL: case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_RALT: case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_MODE:
            return true;
        default:
            return false;
    }
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            state.key_waiting = true;
            break;
        case SDL_KEYDOWN:
            if (is_fullscreen_key(event.key.keysym)) {
                if (event.key.repeat == 0) toggle_fullscreen();
            } else if (!is_modifier_key(event.key.keysym)) {
                state.key_waiting = true;
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) state.key_waiting = true;
            state.needs_redraw = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
            state.needs_redraw = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            destroy_textures();
            create_picture_texture();
            state.needs_redraw = true;
            break;
        default:
            break;
    }
}

void handle_waiting_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle_event(event);
    if (state.needs_redraw) redraw();
}

// SDL's drivers that draw into memory only ("evdev" is the dummy driver
// reading the keyboard's devices).
bool shows_nothing(const char* driver) {
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, name) == 0) return true;
    return false;
}

// libwayland finds its display through an absolute WAYLAND_DISPLAY or
// XDG_RUNTIME_DIR; without either it cannot connect and only prints an
// error into the notice line.
bool wayland_reachable() {
    const char* display = SDL_getenv("WAYLAND_DISPLAY");
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    return (display != nullptr && display[0] == '/') || (runtime != nullptr && runtime[0] != '\0');
}

// Starts SDL's video on the driver the user named in SDL_VIDEODRIVER, or
// else on the first of SDL's drivers, in its own order, that reaches a
// display. Finding none, SDL would fall back to a driver that shows nothing;
// that counts as no display.
bool start_video(std::string& why) {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        why = std::string("SDL's video driver ") + chosen + " cannot start: " + SDL_GetError();
        return false;
    }
    std::string tried;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || shows_nothing(driver)) continue;
        if (SDL_strcmp(driver, "wayland") == 0 && !wayland_reachable()) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        tried += (tried.empty() ? "" : ", ") + std::string(driver);
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_Quit();
    why = tried.empty() ? std::string("SDL has no video driver that shows a window") : "SDL tried " + tried;
    return false;
}

// scale x (320 x 240) when asked; else 960 x 720, or smaller at 4:3 on a
// display that has less room.
SDL_Rect initial_size(int scale) {
    if (scale > 0) return {0, 0, scale * SCREEN_WIDTH, scale * SCREEN_WIDTH * ASPECT_Y / ASPECT_X};
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (usable.w < INITIAL_WIDTH || usable.h < INITIAL_HEIGHT))
        return picture_rect(usable.w * 9 / 10, usable.h * 9 / 10);
    return {0, 0, INITIAL_WIDTH, INITIAL_HEIGHT};
}

}  // namespace

bool open(const WindowStart& start, std::string& why) {
    // Ctrl+C and SIGTERM are the host's to handle (they count as a key).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!start_video(why)) return false;
    const SDL_Rect size = initial_size(start.scale);
    const Uint32 fullscreen = start.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    state.window = SDL_CreateWindow(TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | fullscreen);
    if (state.window == nullptr) fail("open the window");
    if (start.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_SetWindowMinimumSize(state.window, SCREEN_WIDTH / 4, SCREEN_HEIGHT / 4);
    state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (state.renderer == nullptr) fail("make a renderer for the window");
    create_picture_texture();
    // Nothing here needs text or the pointer's moves; leaving them out spares wake-ups.
    SDL_StopTextInput();
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    state.key_waiting = false;
    redraw();
    return true;
}

void close() {
    destroy_textures();
    if (state.renderer != nullptr) SDL_DestroyRenderer(state.renderer);
    if (state.window != nullptr) SDL_DestroyWindow(state.window);
    state.renderer = nullptr;
    state.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void show(const std::uint8_t* picture, const PixelPalette& palette) {
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) state.pixels[i] = palette[picture[i]];
    SDL_UpdateTexture(state.picture, nullptr, state.pixels, SCREEN_WIDTH * 4);
    redraw();
}

bool key_waiting() {
    handle_waiting_events();
    return state.key_waiting;
}

void wait_until(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        handle_waiting_events();
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        // Whole milliseconds, rounded up, so the last fraction is slept too.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) != 0) handle_event(event);
    }
}

}  // namespace vornikalo::platform::sdl_window

// The demo in an SDL2 window. Each picture goes through one of two chains.
//
// The window surface (Renderer::surface, the default on X11, Wayland and Windows):
//
//   320 x 200 palette indices
//   -> 32-bit pixels in the surface's own format through the palette
//   -> enlarged by whole pixels and scaled smoothly to the 4:3 rectangle in
//      the middle of the window, in one pass drawn by the program itself
//      (window_scale.h), straight into SDL's window surface
//   -> that rectangle put on the screen: on X11 as a shared-memory image
//      (SDL's OpenGL-backed window surface is turned off); the black borders
//      are drawn and sent only when the window's size or state changes.
//
// SDL's accelerated renderer (Renderer::gpu):
//
//   320 x 200 palette indices
//   -> 32-bit ARGB pixels through the palette (6-bit components scaled to 8)
//   -> a 320 x 200 streaming texture
//   -> enlarged by whole pixels (nearest) into a render-target texture at
//      least as large as the shown picture on each axis
//   -> scaled smoothly (linear) to the 4:3 rectangle in the middle of the
//      window, black borders around it.
//
// Both chains keep every pixel's edges crisp and every pixel the same size;
// the smooth step only covers the last fraction, including the pixels'
// height of 1.2 times their width. Pixel-perfect skips it: every picture
// pixel is a block of whole screen pixels. Sizes are those of the drawable,
// so a high-DPI display gets a window of the same apparent size.
//
// Nothing is drawn while the window is minimised or hidden; the last picture
// is kept and drawn as soon as the window is seen again.
//
// A foreign window (a screensaver's) is drawn through the window surface
// alone; it is the other program's, so nothing of it is changed but its
// pixels: no icon, no size, no cursor, no fullscreen.
#include "window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/host_files.h"
#include "window/window_display.h"
#include "window/window_icon.h"
#include "window/window_scale.h"
#include "window/window_trace.h"
#include "host/pixels.h"

namespace vornikalo::platform::sdl_window {

namespace {

constexpr const char* TITLE = "Vornikalo 99";
constexpr int DEFAULT_SCALE = 3;
constexpr int LARGEST_SCALE = 16;
constexpr int WINDOW_UNIT_WIDTH = 320;
constexpr int WINDOW_UNIT_HEIGHT = 240;

// SDL's accelerated renderer and its textures.
struct GpuPath {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture = nullptr;   // 320 x 200, streaming
    SDL_Texture* enlarged = nullptr;  // whole multiples of 320 x 200, render target
    int enlarged_x = 0;               // its factors
    int enlarged_y = 0;
};

// The window surface, as last drawn into.
struct SurfacePath {
    SDL_Surface* target = nullptr;
    int width = 0;
    int height = 0;
    // Where the window surface's pixels are not four bytes of 8-bit
    // channels: a 32-bit surface drawn into, then converted by SDL's blit.
    SDL_Surface* staging = nullptr;
    window_scale::Scaler scaler;
    // The palette in the drawn surface's format, for the palette it was made from.
    PixelPalette mapped{};
    PixelPalette mapped_from{};
    bool mapped_valid = false;
};

}  // namespace

struct WindowState {
    SDL_Window* window = nullptr;
    Settings settings;
    bool gpu_path = false;
    GpuPath gpu;
    SurfacePath surface;
    // The last picture, kept for drawing it again (a restore, a resize).
    std::uint8_t picture[PICTURE_BYTES] = {};
    PixelPalette palette{};
    // The picture through the palette, in the format it is drawn from.
    std::uint32_t pixels[PICTURE_BYTES] = {};
    bool key_waiting = false;
    // Where the pointer was first seen (end_on_pointer).
    std::optional<SDL_Point> first_pointer;
    bool closed = false;
    bool needs_redraw = false;
    // The whole window is to be drawn and sent, borders included.
    bool whole_window = true;
    bool seen = true;
    window_trace::Trace trace;
};

namespace {

void close_window(WindowState& state);

[[noreturn]] void fail(WindowState& state, const char* what) {
    const std::string message = std::string("vornikalo: cannot ") + what + ": " + SDL_GetError();
    close_window(state);
    stop_program({1, "\n" + message});
}

// ---- SDL's accelerated renderer ------------------------------------------------

void destroy_textures(WindowState& state) {
    if (state.gpu.enlarged != nullptr) SDL_DestroyTexture(state.gpu.enlarged);
    if (state.gpu.picture != nullptr) SDL_DestroyTexture(state.gpu.picture);
    state.gpu.enlarged = nullptr;
    state.gpu.picture = nullptr;
    state.gpu.enlarged_x = state.gpu.enlarged_y = 0;
}

void create_picture_texture(WindowState& state) {
    state.gpu.picture = SDL_CreateTexture(state.gpu.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (state.gpu.picture == nullptr) fail(state, "make the picture's texture");
    SDL_SetTextureScaleMode(state.gpu.picture, SDL_ScaleModeNearest);
}

// Whole-pixel factors that reach the shown size on each axis, within the
// renderer's largest texture.
void fit_enlarged_texture(WindowState& state, const window_scale::Rect& shown) {
    int x = window_scale::whole_factor(SCREEN_WIDTH, shown.w);
    int y = window_scale::whole_factor(SCREEN_HEIGHT, shown.h);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(state.gpu.renderer, &info) == 0) {
        if (info.max_texture_width > 0) x = std::min(x, std::max(1, info.max_texture_width / SCREEN_WIDTH));
        if (info.max_texture_height > 0)
            y = std::min(y, std::max(1, info.max_texture_height / SCREEN_HEIGHT));
    }
    if (state.gpu.enlarged != nullptr && x == state.gpu.enlarged_x && y == state.gpu.enlarged_y) return;
    if (state.gpu.enlarged != nullptr) SDL_DestroyTexture(state.gpu.enlarged);
    state.gpu.enlarged = SDL_CreateTexture(state.gpu.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, SCREEN_WIDTH * x, SCREEN_HEIGHT * y);
    if (state.gpu.enlarged == nullptr) fail(state, "make the enlarged picture's texture");
    SDL_SetTextureScaleMode(state.gpu.enlarged, SDL_ScaleModeLinear);
    state.gpu.enlarged_x = x;
    state.gpu.enlarged_y = y;
}

void draw_with_renderer(WindowState& state) {
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) state.pixels[i] = state.palette[state.picture[i]];
    SDL_UpdateTexture(state.gpu.picture, nullptr, state.pixels, SCREEN_WIDTH * 4);
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(state.gpu.renderer, &width, &height) != 0 || width <= 0 || height <= 0) return;
    const window_scale::Rect rect = window_scale::shown_rect(width, height, state.settings.pixel_perfect);
    const SDL_Rect shown{rect.x, rect.y, rect.w, rect.h};
    window_scale::Block block;
    SDL_Texture* source = state.gpu.picture;
    if (!state.settings.pixel_perfect || !window_scale::pixel_perfect_block(width, height, block)) {
        fit_enlarged_texture(state, rect);
        SDL_SetRenderTarget(state.gpu.renderer, state.gpu.enlarged);
        SDL_RenderCopy(state.gpu.renderer, state.gpu.picture, nullptr, nullptr);
        SDL_SetRenderTarget(state.gpu.renderer, nullptr);
        source = state.gpu.enlarged;
    }
    SDL_SetRenderDrawColor(state.gpu.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.gpu.renderer);
    SDL_RenderCopy(state.gpu.renderer, source, nullptr, &shown);
    SDL_RenderPresent(state.gpu.renderer);
}

// ---- The window surface ------------------------------------------------------------

bool is_byte_mask(Uint32 mask) {
    return mask == 0xffu || mask == 0xff00u || mask == 0xff0000u || mask == 0xff000000u;
}

// Pixels the scaler can draw: four bytes, 8-bit channels.
bool drawable_directly(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && is_byte_mask(format->Rmask) && is_byte_mask(format->Gmask) &&
           is_byte_mask(format->Bmask);
}

// A new window surface (first use, a resize, fullscreen): the scaler fitted
// to it and the whole window to be drawn.
void fit_surface(WindowState& state, SDL_Surface* target) {
    SurfacePath& path = state.surface;
    path.target = target;
    path.width = target->w;
    path.height = target->h;
    path.scaler.fit(target->w, target->h, state.settings.pixel_perfect);
    if (path.staging != nullptr) SDL_FreeSurface(path.staging);
    path.staging = nullptr;
    if (!drawable_directly(target->format)) {
        path.staging = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (path.staging == nullptr) fail(state, "make a picture the size of the window");
    }
    path.mapped_valid = false;
    state.whole_window = true;
}

void draw_into_surface(WindowState& state) {
    SurfacePath& path = state.surface;
    SDL_Surface* target = SDL_GetWindowSurface(state.window);
    if (target == nullptr) fail(state, "draw into the window's surface");
    if (target != path.target || target->w != path.width || target->h != path.height) fit_surface(state, target);
    SDL_Surface* canvas = path.staging != nullptr ? path.staging : target;

    if (!path.mapped_valid || path.mapped_from != state.palette) {
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t argb = state.palette[i];
            path.mapped[i] = SDL_MapRGB(canvas->format, argb >> 16 & 0xff, argb >> 8 & 0xff, argb & 0xff);
        }
        path.mapped_from = state.palette;
        path.mapped_valid = true;
    }
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) state.pixels[i] = path.mapped[state.picture[i]];

    const window_scale::Rect& rect = path.scaler.shown();
    SDL_Rect shown{rect.x, rect.y, rect.w, rect.h};
    if (SDL_MUSTLOCK(canvas) && SDL_LockSurface(canvas) != 0) return;
    if (state.whole_window) SDL_FillRect(canvas, nullptr, SDL_MapRGB(canvas->format, 0, 0, 0));
    path.scaler.draw(state.pixels, canvas->pixels, canvas->pitch);
    if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
    if (path.staging != nullptr) {
        SDL_Rect area = shown;
        SDL_BlitSurface(path.staging, state.whole_window ? nullptr : &shown, target,
                        state.whole_window ? nullptr : &area);
    }
    if (state.whole_window)
        SDL_UpdateWindowSurface(state.window);
    else if (shown.w > 0 && shown.h > 0)
        SDL_UpdateWindowSurfaceRects(state.window, &shown, 1);
}

// ---- Both --------------------------------------------------------------------------

// A new picture from the demo, or the kept one drawn again.
enum class Drawing { new_picture, again };

void note_closed(WindowState& state);

void draw(WindowState& state, Drawing drawing) {
    state.needs_redraw = false;
    state.trace.picture(state.picture, state.palette);
    if (state.gpu_path)
        draw_with_renderer(state);
    else
        draw_into_surface(state);
    state.whole_window = false;
    state.trace.presented(drawing == Drawing::again);
    // The window destroyed by another program: the put picture's error says so.
    if (window_display::window_gone()) note_closed(state);
}

void set_icon(WindowState& state) {
    // SDL copies the pixels; it takes them as writable.
    window_icon::Icon icon = window_icon::ICON;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.data(), window_icon::SIZE, window_icon::SIZE, 32, window_icon::SIZE * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(state.window, surface);
    SDL_FreeSurface(surface);
}

// Minimised or hidden windows are not drawn; one seen again is drawn at once.
void note_visibility(WindowState& state) {
    const Uint32 flags = SDL_GetWindowFlags(state.window);
    const bool seen = (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
    if (seen == state.seen) return;
    state.seen = seen;
    state.trace.note(seen ? "seen" : "unseen");
    if (seen) state.needs_redraw = state.whole_window = true;
}

void note_closed(WindowState& state) {
    if (!state.closed) state.trace.note("closed");
    state.closed = true;
}

void toggle_fullscreen(WindowState& state) {
    const bool fullscreen = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(state.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    state.needs_redraw = state.whole_window = true;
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

// A move of the pointer by a few pixels (a knocked desk) does not end a
// screensaver; one further from where it was first seen does.
void note_pointer(WindowState& state, SDL_Point at) {
    constexpr int STILL_PIXELS = 8;
    if (!state.first_pointer) {
        state.first_pointer = at;
        return;
    }
    if (std::abs(at.x - state.first_pointer->x) > STILL_PIXELS || std::abs(at.y - state.first_pointer->y) > STILL_PIXELS)
        state.key_waiting = true;
}

void handle_event(WindowState& state, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // SDL's Wayland driver reports a broken connection as a quit.
            if (window_display::connection_lost(state.window)) window_display::end_program();
            note_closed(state);
            break;
        case SDL_KEYDOWN:
            if (is_fullscreen_key(event.key.keysym)) {
                if (event.key.repeat == 0) toggle_fullscreen(state);
            } else if (!is_modifier_key(event.key.keysym)) {
                state.key_waiting = true;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (state.settings.end_on_pointer) state.key_waiting = true;
            break;
        case SDL_MOUSEMOTION:
            if (state.settings.end_on_pointer) note_pointer(state, {event.motion.x, event.motion.y});
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: note_closed(state); break;
                // What changes what the screen shows of the window.
                case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED: case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    state.needs_redraw = state.whole_window = true;
                    break;
                default: break;
            }
            break;
        case SDL_SYSWMEVENT:
            if (window_display::is_window_destroyed(event)) note_closed(state);
            break;
        case SDL_RENDER_TARGETS_RESET:
            state.needs_redraw = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            if (state.gpu_path) {
                destroy_textures(state);
                create_picture_texture(state);
            }
            state.needs_redraw = true;
            break;
        default:
            break;
    }
}

void handle_waiting_events(WindowState& state) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle_event(state, event);
    if (window_display::window_gone()) note_closed(state);
    note_visibility(state);
    if (state.needs_redraw && state.seen && !state.closed) draw(state, Drawing::again);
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
    window_display::let_gone_windows_pass();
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

bool driver_is(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcmp(driver, name) == 0;
}

// scale x 320 x 240, or smaller at 4:3 on a display that has less room.
SDL_Rect initial_size(int scale) {
    const int factor = scale >= 1 ? std::min(scale, LARGEST_SCALE) : DEFAULT_SCALE;
    const int width = WINDOW_UNIT_WIDTH * factor;
    const int height = WINDOW_UNIT_HEIGHT * factor;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (usable.w < width || usable.h < height)) {
        const window_scale::Rect fitted = window_scale::fitted_rect(usable.w * 9 / 10, usable.h * 9 / 10);
        return {0, 0, fitted.w, fitted.h};
    }
    return {0, 0, width, height};
}

void open_renderer(WindowState& state) {
    state.gpu.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (state.gpu.renderer == nullptr) fail(state, "make a renderer for the window");
    create_picture_texture(state);
}

// A foreign window is an X11 one, whatever else could be reached (on
// Windows, a window of the Windows driver's).
bool start_foreign_video(std::string& why) {
#ifdef _WIN32
    return start_video(why);
#endif
    window_display::let_gone_windows_pass();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    why = std::string("SDL's x11 video driver cannot start: ") + SDL_GetError();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_Quit();
    return false;
}

// The foreign window wrapped by SDL, drawn into through the window surface
// as a shared-memory image. SDL selects none of its events, so its resizes,
// exposures and destruction are asked for here.
void open_foreign_window(WindowState& state, unsigned long id) {
    if (id == 0) {
        const auto root = window_display::root_window();
        if (!root) fail(state, "find the screen's root window");
        id = *root;
    }
    char what[64];
    std::snprintf(what, sizeof what, "draw into the window 0x%lx", id);
    // Watched from here on: once it was found, its going away ends the program quietly.
    window_display::watch_window(id);
    if (!window_display::window_exists(id)) {
        SDL_SetError("there is no such window");
        fail(state, what);
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    state.gpu_path = false;
    const unsigned long drawn = window_display::window_to_draw_into(id);
    if (drawn == 0) fail(state, what);
    state.window = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(drawn)));
    if (state.window == nullptr) fail(state, what);
    window_display::watch_connection(state.window);
    window_display::follow_foreign_window(state.window);
    if (SDL_GetWindowSurface(state.window) == nullptr) fail(state, "draw into the window's surface");
}

// What both kinds of window start with: the first picture shown.
void start_showing(WindowState& state) {
    window_display::watch_window(state.window);
    // Nothing here needs text or the pointer's moves; leaving them out spares
    // wake-ups. X11's own events are looked at for the window's destruction.
    SDL_StopTextInput();
    SDL_EventState(SDL_MOUSEMOTION, state.settings.end_on_pointer ? SDL_ENABLE : SDL_IGNORE);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

    state.key_waiting = false;
    state.closed = false;
    state.seen = true;
    state.whole_window = true;
    std::fill_n(state.picture, PICTURE_BYTES, std::uint8_t{0});
    state.palette.fill(0xff000000u);
    state.trace.start();
    note_visibility(state);
    if (state.seen) draw(state, Drawing::new_picture);
}

}  // namespace

std::unique_ptr<Window> Window::open(std::string& why, const Settings& settings) {
    // Ctrl+C and SIGTERM are the host's to handle (they count as a key).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (settings.foreign_window) {
        if (!start_foreign_video(why)) return nullptr;
        std::unique_ptr<Window> opened(new Window);
        WindowState& state = *opened->state_;
        state.settings = settings;
        open_foreign_window(state, *settings.foreign_window);
        // Its icon is the other program's to set.
        start_showing(state);
        return opened;
    }
    if (!start_video(why)) return nullptr;
    std::unique_ptr<Window> opened(new Window);
    WindowState& state = *opened->state_;
    state.settings = settings;
    const bool x11 = driver_is("x11");
    // Windows takes the surface's pixels with GDI, at a small part of the
    // accelerated renderer's cost where that is drawn in software.
    const bool windows = driver_is("windows");
    state.gpu_path = settings.renderer == Renderer::gpu ||
                     (settings.renderer == Renderer::automatic && !x11 && !windows && !driver_is("wayland"));
    // SDL would back the window surface with an OpenGL texture, which costs
    // many times more where OpenGL is drawn in software; X11 takes the
    // surface's pixels as a shared-memory image. (Wayland has no such way in
    // SDL 2, so there SDL's texture stays. SDL_FRAMEBUFFER_ACCELERATION in the
    // environment still decides.)
    if (!state.gpu_path && (x11 || windows)) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    const SDL_Rect size = initial_size(settings.scale);
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    state.window = SDL_CreateWindow(TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
    if (state.window == nullptr) fail(state, "open the window");
    window_display::watch_connection(state.window);
    SDL_SetWindowMinimumSize(state.window, SCREEN_WIDTH / 4, SCREEN_HEIGHT / 4);
    set_icon(state);
    if (!state.gpu_path && SDL_GetWindowSurface(state.window) == nullptr) {
        if (settings.renderer == Renderer::surface) fail(state, "draw into the window's surface");
        state.gpu_path = true;
    }
    if (state.gpu_path) open_renderer(state);
    if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    start_showing(state);
    return opened;
}

Window::Window() : state_(std::make_unique<WindowState>()) {}

Window::~Window() { close_window(*state_); }

namespace {

void close_window(WindowState& state) {
    state.trace.stop();
    destroy_textures(state);
    if (state.gpu.renderer != nullptr) SDL_DestroyRenderer(state.gpu.renderer);
    state.gpu.renderer = nullptr;
    if (state.surface.staging != nullptr) SDL_FreeSurface(state.surface.staging);
    state.surface = SurfacePath{};
    if (state.window != nullptr) SDL_DestroyWindow(state.window);
    state.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

}  // namespace

void Window::show(const std::uint8_t* picture, const PixelPalette& palette) {
    WindowState& state = *state_;
    if (state.closed) return;
    std::copy_n(picture, PICTURE_BYTES, state.picture);
    state.palette = palette;
    if (state.seen) draw(state, Drawing::new_picture);
}

bool Window::key_waiting() {
    WindowState& state = *state_;
    handle_waiting_events(state);
    return state.key_waiting || state.closed;
}

bool Window::closed() const { return state_->closed; }

void Window::wait_until(std::chrono::steady_clock::time_point deadline) {
    WindowState& state = *state_;
    for (;;) {
        handle_waiting_events(state);
        if (state.closed) return;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        // Whole milliseconds, rounded up, so the last fraction is slept too.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) != 0) handle_event(state, event);
    }
}

}  // namespace vornikalo::platform::sdl_window

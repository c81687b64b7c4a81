// vornikalo_window_floor: the least a program does to show the demo's frames
// in a window, the floor beside which the window benchmark measures
// vornikalo. Each picture goes through the palette into 32-bit pixels of the
// window surface's own format, SDL's nearest-pixel stretch puts it in the
// 4:3 rectangle of SDL's window surface (an X shared-memory image: OpenGL is
// turned off with SDL_FRAMEBUFFER_ACCELERATION=0), and that rectangle goes
// to the screen. The same frames and delays as vornikalo; no smoothing, no
// borders after the first picture.
//
//   vornikalo_window_floor [--fullscreen] [--seed S]
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/window_scale.h"
#include "window_frames.h"
#include "host/pixels.h"

int main(int argc, char** argv) {
    bool fullscreen = false;
    std::uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fullscreen") == 0) {
            fullscreen = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: vornikalo_window_floor [--fullscreen] [--seed S]\n");
            return 2;
        }
    }
    vornikalo::bench::WindowFrames frames(seed, VORNIKALO_ASSET_FILE);

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vornikalo_window_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Vornikalo 99 floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          960, 720, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (window == nullptr) {
        std::fprintf(stderr, "vornikalo_window_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_Surface* shown = nullptr;
    SDL_Surface* picture = nullptr;
    SDL_Rect rect{};
    bool going = true;
    while (going) {
        const std::uint16_t delay = frames.draw(false);
        const auto deadline = vornikalo::bench::after(delay);
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) {
            std::fprintf(stderr, "vornikalo_window_floor: %s\n", SDL_GetError());
            return 1;
        }
        const bool resized = surface != shown || picture == nullptr || surface->w != rect.w + 2 * rect.x ||
                             surface->h != rect.h + 2 * rect.y;
        if (resized) {
            shown = surface;
            if (picture != nullptr) SDL_FreeSurface(picture);
            picture = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 32, surface->format->format);
            const vornikalo::platform::window_scale::Rect fitted =
                vornikalo::platform::window_scale::fitted_rect(surface->w, surface->h);
            rect = {fitted.x, fitted.y, fitted.w, fitted.h};
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        }
        const vornikalo::platform::PixelPalette& argb = frames.palette();
        Uint32 mapped[256];
        for (int i = 0; i < 256; ++i)
            mapped[i] = SDL_MapRGB(picture->format, argb[i] >> 16 & 0xff, argb[i] >> 8 & 0xff, argb[i] & 0xff);
        const std::uint8_t* indices = frames.picture();
        for (int y = 0; y < 200; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(picture->pixels) + y * picture->pitch);
            for (int x = 0; x < 320; ++x) row[x] = mapped[indices[y * 320 + x]];
        }
        SDL_BlitScaled(picture, nullptr, surface, &rect);
        if (resized)
            SDL_UpdateWindowSurface(window);
        else
            SDL_UpdateWindowSurfaceRects(window, &rect, 1);

        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event) != 0)
                if (event.type == SDL_QUIT) going = false;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (!going || left <= std::chrono::steady_clock::duration::zero()) break;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) != 0 && event.type == SDL_QUIT) going = false;
        }
        going = going && frames.end();
    }
    SDL_FreeSurface(picture);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

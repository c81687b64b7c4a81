// vornikalo_window_play: the demo's frames shown through vornikalo's window
// with its settings chosen on the command line, for the window benchmark (a
// path vornikalo itself cannot be asked for yet) and the window tests.
//
//   vornikalo_window_play [--renderer auto|surface|gpu] [--pixel-perfect]
//                         [--scale N] [--fullscreen] [--seed S]
//
// A key ends it after the demo's two last frames, closing the window at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "window/sdl_window.h"
#include "window_frames.h"

namespace {

using vornikalo::platform::sdl_window::Renderer;
using vornikalo::platform::sdl_window::Settings;

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "vornikalo_window_play: %s\nusage: vornikalo_window_play [--renderer auto|surface|gpu] "
                 "[--pixel-perfect] [--scale N] [--fullscreen] [--seed S]\n",
                 why);
    std::exit(2);
}

void parse(int argc, char** argv, Settings& settings, std::uint64_t& seed) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        if (option == "--pixel-perfect") {
            settings.pixel_perfect = true;
        } else if (option == "--fullscreen") {
            settings.fullscreen = true;
        } else if (option == "--renderer" && has_value) {
            const std::string name = argv[++i];
            if (name == "auto") settings.renderer = Renderer::automatic;
            else if (name == "surface") settings.renderer = Renderer::surface;
            else if (name == "gpu") settings.renderer = Renderer::gpu;
            else usage("--renderer takes auto, surface or gpu");
        } else if (option == "--scale" && has_value) {
            settings.scale = std::atoi(argv[++i]);
            if (settings.scale < 1 || settings.scale > 16) usage("--scale takes 1 to 16");
        } else if (option == "--seed" && has_value) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            usage(("unknown option or missing value: " + option).c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    namespace window = vornikalo::platform::sdl_window;
    Settings settings;
    std::uint64_t seed = 1;
    parse(argc, argv, settings, seed);

    vornikalo::bench::WindowFrames frames(seed, VORNIKALO_ASSET_FILE);
    std::string why;
    const auto shown = window::Window::open(why, settings);
    if (!shown) {
        std::fprintf(stderr, "vornikalo_window_play: no display (%s)\n", why.c_str());
        return 1;
    }
    bool going = true;
    while (going) {
        const std::uint16_t delay = frames.draw(shown->key_waiting());
        shown->show(frames.picture(), frames.palette());
        shown->wait_until(vornikalo::bench::after(delay));
        going = !shown->closed() && frames.end();
    }
    return 0;
}

#include "desktop/screens.h"

namespace vornikalo::platform {

namespace {

class WindowScreen final : public Screen {
public:
    ~WindowScreen() override { sdl_window::close(); }
    bool key_waiting() override { return sdl_window::key_waiting(); }
    bool closed() const override { return sdl_window::closed(); }
    void show(const std::uint8_t* picture, const PixelPalette& palette) override {
        sdl_window::show(picture, palette);
    }
    void wait_until(std::chrono::steady_clock::time_point deadline) override { sdl_window::wait_until(deadline); }
};

class TerminalScreen final : public Screen {
public:
    ~TerminalScreen() override { terminal_screen::close(); }
    bool key_waiting() override { return terminal_screen::key_waiting(); }
    bool closed() const override { return false; }
    void show(const std::uint8_t* picture, const PixelPalette& palette) override {
        terminal_screen::show(picture, palette);
    }
    void wait_until(std::chrono::steady_clock::time_point deadline) override {
        terminal_screen::wait_until(deadline);
    }
};

}  // namespace

std::unique_ptr<Screen> open_window_screen(const sdl_window::Settings& settings, std::string& why) {
    if (!sdl_window::open(why, settings)) return nullptr;
    return std::make_unique<WindowScreen>();
}

std::unique_ptr<Screen> open_terminal_screen(const terminal_screen::Settings& settings) {
    if (!terminal_screen::can_draw()) return nullptr;
    terminal_screen::open(settings);
    return std::make_unique<TerminalScreen>();
}

}  // namespace vornikalo::platform

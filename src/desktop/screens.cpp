#include "desktop/screens.h"

#include <utility>

namespace vornikalo::platform {

namespace {

class WindowScreen final : public Screen {
public:
    explicit WindowScreen(std::unique_ptr<sdl_window::Window> window) : window_(std::move(window)) {}
    bool key_waiting() override { return window_->key_waiting(); }
    bool closed() const override { return window_->closed(); }
    void show(const std::uint8_t* picture, const PixelPalette& palette) override { window_->show(picture, palette); }
    void wait_until(std::chrono::steady_clock::time_point deadline) override { window_->wait_until(deadline); }

private:
    std::unique_ptr<sdl_window::Window> window_;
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
    auto window = sdl_window::Window::open(why, settings);
    if (!window) return nullptr;
    return std::make_unique<WindowScreen>(std::move(window));
}

std::unique_ptr<Screen> open_terminal_screen(const terminal_screen::Settings& settings) {
    if (!terminal_screen::can_draw()) return nullptr;
    terminal_screen::open(settings);
    return std::make_unique<TerminalScreen>();
}

}  // namespace vornikalo::platform

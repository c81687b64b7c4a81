/*
 * Adapts the SDL window and the terminal to Screen by forwarding its calls one to one, so the
 * caller holds whichever opened through the same kind of pointer. An adapter is built only around
 * a device that did open, so its methods use that device without testing for null.
 */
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
    // Sole owner: destroying the adapter destroys the window with it.
    std::unique_ptr<sdl_window::Window> window_;
};

class TerminalScreen final : public Screen {
public:
    explicit TerminalScreen(std::unique_ptr<terminal_screen::Terminal> terminal) : terminal_(std::move(terminal)) {}
    bool key_waiting() override { return terminal_->key_waiting(); }
    // Constant, so a loop that stops only on closed() would never end on a terminal.
    bool closed() const override { return false; }
    void show(const std::uint8_t* picture, const PixelPalette& palette) override { terminal_->show(picture, palette); }
    void wait_until(std::chrono::steady_clock::time_point deadline) override { terminal_->wait_until(deadline); }

private:
    std::unique_ptr<terminal_screen::Terminal> terminal_;
};

}  // namespace

std::unique_ptr<Screen> open_window_screen(const sdl_window::Settings& settings, std::string& why) {
    auto window = sdl_window::Window::open(why, settings);
    if (!window) return nullptr;
    return std::make_unique<WindowScreen>(std::move(window));
}

std::unique_ptr<Screen> open_terminal_screen(const terminal_screen::Settings& settings, std::string& refused) {
    // Returns before refused is written, so a caller that passes it in empty can tell this case
    // from settings that were turned down.
    if (!terminal_screen::can_draw()) return nullptr;
    auto terminal = terminal_screen::Terminal::open(settings, refused);
    if (!terminal) return nullptr;
    return std::make_unique<TerminalScreen>(std::move(terminal));
}

}  // namespace vornikalo::platform

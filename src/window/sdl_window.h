// The picture in an SDL2 window, at 4:3, with fullscreen on Alt+Enter or F11.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "host/pixels.h"

namespace vornikalo::platform::sdl_window {

// How the picture reaches the screen.
enum class Renderer {
    // The window's surface on X11, Wayland and Windows, else SDL's accelerated renderer.
    automatic,
    // The program scales into SDL's window surface itself, which SDL puts on
    // the screen in memory (an X shared-memory image on X11): the least work
    // on a machine without a GPU, where OpenGL is drawn in software too.
    surface,
    // SDL's accelerated renderer (OpenGL or whatever SDL picks).
    gpu,
};

// What the window starts with; the defaults are the program's own.
struct Settings {
    Renderer renderer = Renderer::automatic;
    // Whole screen pixels only: every picture pixel an a x b block, b / a
    // nearest to 6 / 5 (see window_scale.h), black borders; where not even
    // 320 x 200 fits, the picture is scaled down smoothly instead.
    bool pixel_perfect = false;
    // The window at first: scale times 320 x 240 (1 to 16; 0 is 3, 960 x
    // 720), smaller at 4:3 on a display with less room.
    int scale = 0;
    // Fullscreen at first (Alt+Enter or F11 still switch).
    bool fullscreen = false;
    // An X window another program made (a screensaver's) to draw into
    // instead of a window of our own: drawn at its size through the window
    // surface, following its resizes, taking no keys; 0 is the screen's root
    // window. Its going away counts as a close.
    std::optional<unsigned long> foreign_window;
    // As a full-screen screensaver: a mouse click, or the pointer moved more
    // than a few pixels from where it was first seen, counts as a key.
    bool end_on_pointer = false;
};

struct WindowState;

// The window and all it keeps, SDL's video started with it and ended with
// it; one at a time, as SDL has one video subsystem.
class Window {
public:
    // Opens the window. Returns nullptr, with the reason in why, when no
    // display can be shown; stops the program (exit code 1) when there is a
    // display but the window or its renderer cannot be made, or the foreign
    // window cannot be drawn into.
    static std::unique_ptr<Window> open(std::string& why, const Settings& settings = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Shows a 320 x 200 picture of palette indices. While the window is
    // minimised or hidden it is only kept, and shown at once when the window
    // is seen again; after the window was closed nothing more is shown.
    void show(const std::uint8_t* picture, const PixelPalette& palette);

    // Handles the window's waiting events; true once any key other than the
    // window's own has been pressed, or the window was closed (a host that
    // does not ask closed() still ends).
    bool key_waiting();

    // True once the window has been closed, or destroyed by another
    // program: the host ends the program at once, as no one is left to see
    // the last frames.
    bool closed() const;

    // Sleeps until the deadline, handling the window's events meanwhile;
    // returns early once the window has been closed.
    void wait_until(std::chrono::steady_clock::time_point deadline);

private:
    Window();
    std::unique_ptr<WindowState> state_;
};

}  // namespace vornikalo::platform::sdl_window

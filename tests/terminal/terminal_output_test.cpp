// What the terminal back end draws with, from the user's settings and the
// environment: pixel graphics only where the terminal is known to have them
// and nothing stands between, colours as the terminal has them, NO_COLOR,
// ASCII without a UTF-8 locale, and the settings over every guess.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_output.h"

namespace vornikalo::platform::terminal_screen {
namespace {

struct OutputCase {
    const char* what;
    std::vector<std::string> environment;
    Settings settings;
    Output expected;
};

constexpr Settings GUESS{};
constexpr bool UTF8 = false, ASCII = true;

TEST(TerminalOutput, SettingsAndEnvironment) {
    const OutputCase cases[] = {
        {"a 24-bit terminal", {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::full, UTF8}},
        {"a 256-colour terminal", {"TERM=screen-256color", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::indexed256, UTF8}},
        {"kitty", {"TERM=xterm-kitty", "LANG=en_GB.UTF-8"}, GUESS, {Graphics::kitty, Colours::full, UTF8}},
        {"foot has sixel", {"TERM=foot", "LANG=C.UTF-8"}, GUESS, {Graphics::sixel, Colours::indexed256, UTF8}},
        {"iTerm2", {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app", "LANG=C.UTF-8"}, GUESS,
         {Graphics::iterm, Colours::full, UTF8}},
        // tmux and screen pass no pixel graphics through.
        {"kitty's name inside tmux", {"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::full, UTF8}},
        {"foot's name inside screen", {"TERM=foot", "STY=1.pts-0", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::indexed256, UTF8}},
        {"tmux's own name", {"TERM=tmux-256color", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::indexed256, UTF8}},
        // Pixels asked for inside tmux go through its passthrough.
        {"pixels asked for inside tmux", {"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0", "LANG=C.UTF-8"},
         {Graphics::kitty, Colours::automatic}, {Graphics::kitty, Colours::full, UTF8, false, true}},
        {"sixel asked for inside tmux", {"TERM=foot", "TMUX=/tmp/tmux-0/default,1,0", "LANG=C.UTF-8"},
         {Graphics::sixel, Colours::automatic}, {Graphics::sixel, Colours::indexed256, UTF8, false, true}},
        {"sixel asked for where it is not known", {"TERM=xterm-256color", "LANG=C.UTF-8"},
         {Graphics::sixel, Colours::automatic}, {Graphics::sixel, Colours::full, UTF8}},
        {"symbols asked for on kitty", {"TERM=xterm-kitty", "LANG=C.UTF-8"}, {Graphics::symbols, Colours::automatic},
         {Graphics::symbols, Colours::full, UTF8}},
        // Terminals with fewer colours than chafa assumes for their names.
        {"16 colours", {"TERM=xterm-16color", "COLORTERM=truecolor", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::sixteen, UTF8}},
        // Its fonts hold few block symbols.
        {"the Linux console", {"TERM=linux", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::sixteen, UTF8, true}},
        {"8 colours", {"TERM=xterm-8color", "LANG=C.UTF-8"}, GUESS, {Graphics::symbols, Colours::eight, UTF8}},
        {"xterm-color has 8", {"TERM=xterm-color", "LANG=C.UTF-8"}, GUESS, {Graphics::symbols, Colours::eight, UTF8}},
        {"a vt100 has none", {"TERM=vt100", "LANG=C.UTF-8"}, GUESS, {Graphics::symbols, Colours::none, UTF8}},
        {"a vt220 variant has none", {"TERM=vt220-8bit", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::none, UTF8}},
        // https://no-color.org: set and not empty; it also keeps colour pictures away.
        {"NO_COLOR", {"TERM=xterm-256color", "NO_COLOR=1", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::none, UTF8}},
        {"NO_COLOR on kitty", {"TERM=xterm-kitty", "NO_COLOR=yes", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::none, UTF8}},
        {"NO_COLOR empty", {"TERM=xterm-256color", "NO_COLOR=", "LANG=C.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::full, UTF8}},
        {"colours asked for over NO_COLOR", {"TERM=xterm-256color", "NO_COLOR=1", "LANG=C.UTF-8"},
         {Graphics::automatic, Colours::sixteen}, {Graphics::symbols, Colours::sixteen, UTF8}},
        {"full colour asked for on a vt100", {"TERM=vt100", "LANG=C.UTF-8"}, {Graphics::automatic, Colours::full},
         {Graphics::symbols, Colours::full, UTF8}},
        {"no colour asked for", {"TERM=xterm-kitty", "LANG=C.UTF-8"}, {Graphics::automatic, Colours::none},
         {Graphics::symbols, Colours::none, UTF8}},
        // The character set: the first of LC_ALL, LC_CTYPE and LANG that is set.
        {"the C locale", {"TERM=xterm-256color", "LANG=C"}, GUESS, {Graphics::symbols, Colours::full, ASCII}},
        {"no locale at all", {"TERM=xterm-256color"}, GUESS, {Graphics::symbols, Colours::full, ASCII}},
        {"LC_ALL over LANG", {"TERM=xterm-256color", "LANG=en_US.UTF-8", "LC_ALL=C"}, GUESS,
         {Graphics::symbols, Colours::full, ASCII}},
        {"LC_CTYPE over LANG", {"TERM=xterm-256color", "LANG=C", "LC_CTYPE=fi_FI.utf8"}, GUESS,
         {Graphics::symbols, Colours::full, UTF8}},
        {"an empty LC_ALL", {"TERM=xterm-256color", "LC_ALL=", "LANG=fi_FI.UTF-8"}, GUESS,
         {Graphics::symbols, Colours::full, UTF8}},
        {"Latin-1", {"TERM=xterm-256color", "LANG=fi_FI.ISO-8859-1"}, GUESS, {Graphics::symbols, Colours::full, ASCII}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Output output = choose_output(c.settings, c.environment);
        EXPECT_EQ(static_cast<int>(output.graphics), static_cast<int>(c.expected.graphics));
        EXPECT_EQ(static_cast<int>(output.colours), static_cast<int>(c.expected.colours));
        EXPECT_EQ(output.ascii, c.expected.ascii);
    }
}

}  // namespace
}  // namespace vornikalo::platform::terminal_screen

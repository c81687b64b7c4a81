/*
 * Defines the program's command line as one table of rows, each pairing an option's texts with a
 * function that checks its value and stores it in the settings. The parser runs over this table
 * and the option texts are taken from it too, so an option is added or changed in one place. A
 * row's function returns false when the value is refused, and the whole parse then yields no
 * result. The rows differ by build: the terminal's options need the terminal back end, and the X11
 * ones are left out on Windows. The program's descriptive text is kept apart from the table.
 */
#include "desktop/desktop_options.h"

#include <cstdlib>

#include "host/host_files.h"

namespace vornikalo::platform {

namespace {

// At 16 the window would be 5120 x 3840. The help text of --scale gives this limit in words, so
// both must change together.
constexpr std::uint64_t MAX_SCALE = 16;
// X resource ids are 32-bit values.
constexpr std::uint64_t MAX_WINDOW_ID = 0xffffffffu;

// A row for an option whose value is one of the words of its value field,
// in the order of the enumeration E.
template <typename E>
Option<DesktopSettings> choice_option(OptionText text, E DesktopSettings::*field) {
    // The text and the member pointer are captured by value, since the row outlives this
    // function's parameters.
    return {text, [text, field](DesktopSettings& s, const std::string& v, std::string& error) {
                const auto index = parse_choice(text.name, text.value, v, error);
                // The word's place in the list becomes the enumerator: for auto|surface|gpu, gpu
                // is the third word and must be the third enumerator. Reordering either side alone
                // makes options silently choose something else. A word not in the list leaves the
                // field as it was.
                if (index) s.*field = static_cast<E>(*index);
                return index.has_value();
            }};
}

// A row for an option that takes no value and sets a flag.
Option<DesktopSettings> flag_option(OptionText text, bool DesktopSettings::*field) {
    return {text, [field](DesktopSettings& s, const std::string&, std::string&) {
                // A flag can only be switched on, so giving it twice changes nothing, and the
                // function has no way to fail.
                s.*field = true;
                return true;
            }};
}

// The --assets example: the installed asset file, which is there after an
// install.
const std::string& assets_example() {
    // The table's row keeps only a pointer to these characters, so the string must live as long as
    // the table. It is static for that reason, and as it is finished while the table is still
    // being built, it is also destroyed after it.
    static const std::string example = "--assets " + installed_asset_file();
    return example;
}

// One row an option: its names, the value it takes, its help, an example,
// and what it does to the settings; --help, the manual page and the bash
// completion are made from these rows.
const std::vector<Option<DesktopSettings>>& option_table() {
    // Built on the first call and shared from then on. The functions capture nothing from a
    // particular command line and write only into the settings they are handed, so the same rows
    // can serve several parses.
    static const std::vector<Option<DesktopSettings>> table{
        {{"--seed", "", "S",
          "seed of the snowfall's generator, 0 .. 2^64-1: the same seed gives the same frames as "
          "vornikalo-capture --seed S (default: the wall clock, named on standard error when the demo ends)",
          "--seed 1"},
         [](DesktopSettings& s, const std::string& v, std::string& error) { return parse_seed(v, s.seed, error); }},
        flag_option({"--fullscreen", "-f", "", "start fullscreen (Alt+Enter or F11 switches back to a window)",
                     "--fullscreen"},
                    &DesktopSettings::fullscreen),
        {{"--scale", "", "N",
          "start in a window of N times 320 x 240, 1 .. 16 (default 3: 960 x 720). A window that would not "
          "fit the display is made the largest 4:3 one that fits in nine tenths of its room, so on a "
          "1920 x 1080 screen --scale 5 and up all give 1296 x 972",
          "--scale 2"},
         [](DesktopSettings& s, const std::string& v, std::string& error) {
             // The number is read into a wide integer first, because the setting is an int; the
             // upper limit makes the cast below exact.
             std::uint64_t n = 0;
             // The least value is 1 because 0 in the settings means that no scale was asked for.
             if (!parse_whole_number("--scale", v, 1, MAX_SCALE, n, error)) return false;
             s.scale = static_cast<int>(n);
             return true;
         }},
        flag_option({"--pixel-perfect", "", "",
                     "no smoothing: every pixel of the picture a block of whole screen pixels, the nearest "
                     "to 5 wide and 6 high that fits (down to 1 x 1), with black borders",
                     "--pixel-perfect --fullscreen"},
                    &DesktopSettings::pixel_perfect),
        choice_option({"--renderer", "", "auto|surface|gpu",
                       "how the window is drawn: surface (in software, into the window's own pixels), "
                       "gpu (SDL's accelerated renderer) or auto (the program chooses)",
                       "--renderer gpu"},
                      &DesktopSettings::renderer),
#if VORNIKALO_TERMINAL
        flag_option({"--terminal", "", "", "play in the terminal even where a display exists", "--terminal"},
                    &DesktopSettings::terminal),
        choice_option({"--graphics", "", "auto|symbols|sixel|kitty|iterm",
                       "the terminal's picture: coloured block symbols, or sixel, kitty or iTerm2 pixel "
                       "graphics (default auto: what the terminal is known to show)",
                       "--terminal --graphics symbols"},
                      &DesktopSettings::graphics),
        choice_option({"--colors", "", "auto|none|8|16|256|full",
                       "the terminal's colours: none, 8, 16, 256 or full (24-bit) colour (default auto: "
                       "what the terminal is known to show)",
                       "--terminal --colors 256"},
                      &DesktopSettings::colors),
        {{"--size", "", "COLSxROWS|N%",
          "the terminal's picture at most COLS columns by ROWS rows, or N % of the terminal's columns and "
          "rows, still 4:3 and centred (default: as large as the terminal allows)",
          "--terminal --size 80x30"},
         [](DesktopSettings& s, const std::string& v, std::string& error) {
             const auto size = terminal_screen::parse_picture_size(v);
             // The size parser returns no reason for a refusal, so the message is made here and
             // repeats the ranges and the value given.
             if (!size) error = "--size takes COLSxROWS (each 1 .. 10000) or N% (1 .. 100), not '" + v + "'";
             else s.picture_size = *size;
             return size.has_value();
         }},
#endif
        flag_option({"--loop", "", "",
                     "play the demo again and again, each time with a new seed from the clock (or the "
                     "same one with --seed), until a key ends it; with --fullscreen, a kiosk",
                     "--loop --fullscreen"},
                    &DesktopSettings::loop),
#ifndef _WIN32
        // XScreenSaver's hacks are X11 programs.
        {{"--window-id", "", "ID",
          "as an XScreenSaver hack: draw into the X window ID (hex as 0x..., or decimal) at its size, "
          "again and again, writing nothing; its going away or a stop signal ends the program",
          "--window-id 0x2600007"},
         [](DesktopSettings& s, const std::string& v, std::string& error) {
             // Having any value here turns the program into a screensaver
             // (DesktopSettings::screensaver()). The same field is written by --root, so the two
             // options are not combined: the one handled later replaces the other's window.
             s.window_id = parse_window_id(v);
             if (!s.window_id) error = "--window-id takes a window's id in hex (0x...) or decimal, not '" + v + "'";
             return s.window_id.has_value();
         }},
        {{"--root", "", "",
          "as an XScreenSaver hack: draw into the window named in XSCREENSAVER_WINDOW, else the screen's "
          "root window, as --window-id does",
          "--root"},
         [](DesktopSettings& s, const std::string&, std::string& error) {
             const char* named = std::getenv("XSCREENSAVER_WINDOW");
             // A variable that is set but empty counts as not set.
             if (named == nullptr || named[0] == '\0') {
                 // 0 stands for the screen's root window. It is still a value, so screensaver() is
                 // true, unlike with an empty optional.
                 s.window_id = 0;
                 return true;
             }
             // A variable that names something unreadable is an error, not a reason to fall back
             // to the root window: the picture would otherwise appear in a place nobody asked for.
             s.window_id = parse_window_id(named);
             if (!s.window_id)
                 error = std::string("--root found XSCREENSAVER_WINDOW set to '") + named + "', not a window's id";
             return s.window_id.has_value();
         }},
#endif
        {{"--assets", "", "PATH",
          "the asset file to read (default: " VORNIKALO_ASSET_DEFAULT_TEXT ")",
          assets_example().c_str()},
         [](DesktopSettings& s, const std::string& v, std::string& error) {
             return parse_asset_path(v, s.asset_path, error);
         }},
    };
    return table;
}

}  // namespace

// Reads a window id of 1 to 0xffffffff, in decimal or in hex after 0x or 0X, and gives nullopt for
// anything else. Zero is refused because in the settings it means the root window, which only
// --root may choose.
std::optional<std::uint64_t> parse_window_id(const std::string& text) {
    // At least one character must follow the prefix, so a bare 0x is not taken for a hex number
    // without digits, and goes to the decimal parser.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!hex) {
        // The limit is passed along, so that only zero is left to check here.
        const auto id = parse_unsigned(text, MAX_WINDOW_ID);
        return id && *id != 0 ? id : std::nullopt;
    }
    std::uint64_t id = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        // Letters of either case continue after 9: b is 1 + 10 = 11. Any other character, a sign
        // or a space included, gives -1 and refuses the whole text.
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        // Each digit shifts the earlier ones up by one hex place: 0x26 goes from 2 to 2 * 16 + 6 =
        // 38.
        id = id * 16 + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so that id is at most 32 bits wide before the next
        // multiplication and a long text cannot wrap around to a valid id. 0x100000000 is refused
        // at its ninth digit, while leading zeros do no harm.
        if (id > MAX_WINDOW_ID) return std::nullopt;
    }
    // Digits that are all zero, as in 0x0, end here.
    return id != 0 ? std::optional<std::uint64_t>(id) : std::nullopt;
}

// Runs the arguments through the table. The settings start at their defaults and the rows'
// functions change them in place; on a refusal the partly changed settings are dropped with the
// local variable, and the caller gets nullopt and the message in error.
std::optional<DesktopCommandLine> parse_desktop_command_line(int argc, char** argv, std::string& error) {
    DesktopCommandLine line;
    const auto request = parse_command_line(argc, argv, option_table(), line.settings, error);
    if (!request) return std::nullopt;
    line.request = *request;
    return line;
}

// Takes the texts from the same rows the parser uses, so that the help cannot list an option this
// build does not accept.
std::vector<OptionText> desktop_option_texts() { return option_texts(option_table()); }

// The fixed prose around the options: name, manual section, summary, description, examples, notes,
// exit codes, related page and environment variables. The members are filled by position, so their
// order must stay that of ProgramText. Neighbouring string literals join into one, which lets the
// conditional parts swap sentences inside a paragraph; the comma that ends the description stands
// after the last of them so that every build has it.
const ProgramText& desktop_program_text() {
    // Numbers and behaviour told here are written out by hand and must follow the code: exit code
    // 1, for example, is what DesktopHost::enter_graphics_mode() returns when no screen can be
    // opened.
    static const ProgramText text{
        "vornikalo",
        "6",
        "the Vornikalo 99 winter demo in a window or a terminal",
        "Plays a small self-running winter demo from the DOS era: a tree, a crescent moon, falling snow "
        "and six Finnish greetings, seen through a camera that flies a scripted path, in 320 x 200 with "
#if VORNIKALO_TERMINAL
        "256 colours. It shows the picture in a window, or in the terminal where no display can be shown "
        "(or with --terminal).\n\n"
#else
        "256 colours, in a window. This Windows build has no terminal back end: the picture is shown "
        "in its window only (vornikalo-capture records it without one).\n\n"
#endif
        "Any key ends the demo: it plays two more frames and returns to the prompt. Without a key it ends "
        "by itself after 551 frames, about 100 seconds. In the window, Alt+Enter or F11 switches "
#if VORNIKALO_TERMINAL
        "fullscreen on and off. Ctrl+C, SIGTERM and a closed terminal end the demo as a key does; closing "
        "the window ends it at once.\n\n"
#else
        "fullscreen on and off; closing the window ends the demo at once; Ctrl+C and a closed console "
        "it was started from end it as a key does.\n\n"
#endif
        "With --loop the demo plays again and again until a key ends it, each run a new snowfall (or the "
        "same one with --seed); with --fullscreen too it makes a kiosk."
#ifndef _WIN32
        " With --root or --window-id it is an "
        "XScreenSaver hack: it draws into the screensaver's window at its size, takes no keys, writes "
        "nothing, plays endlessly and ends at once on SIGTERM or when that window goes away."
#endif
        ,
        {
            "vornikalo",
            "vornikalo --seed 42 --fullscreen",
            "vornikalo --loop --fullscreen",
#if VORNIKALO_TERMINAL
            "vornikalo --terminal --graphics symbols",
#endif
            "vornikalo-capture --seed 42 --gif run42.gif",
        },
        "When the seed came from the clock, the program names it on standard error once the demo has "
        "ended, as a line to paste: vornikalo: this run's seed was N (vornikalo --seed N replays it). "
        "vornikalo-capture --seed N records the same frames. With --loop the seed named is that of the last "
        "run.\n\n"
        "As a screensaver: the package installs the hack as /usr/libexec/xscreensaver/vornikalo (a link to "
        "the program) and its settings as /usr/share/xscreensaver/config/vornikalo.xml, but XScreenSaver "
        "reads no list of installed hacks. Close xscreensaver-settings, add a line vornikalo --root \\n\\ to "
        "the programs: list in ~/.xscreensaver, above its last entry, and choose Vornikalo in "
        "xscreensaver-settings. GNOME and KDE run no XScreenSaver hacks: there start "
        "vornikalo --loop --fullscreen from the session's autostart as a kiosk, or lock the screen with "
        "xsecurelock, whose XScreenSaver saver (XSECURELOCK_SAVER=saver_xscreensaver) plays the hacks of "
        "~/.xscreensaver.",
        "0: the demo ran to its end or was ended by a key, a closed window or a stop signal; as a hack, its "
        "window went away or a stop signal came.\n\n"
        "1: no display and no terminal that can draw the picture, the window could not be made or drawn "
        "into, or the connection to the display was lost while the demo played.\n\n"
        "2: a bad command line, or an asset file that cannot be opened.\n\n"
        "100: the asset file is too short.",
        "vornikalo-capture(1)",
        {
            {"DISPLAY", "the X display the window opens on"},
            {"WAYLAND_DISPLAY", "the Wayland display the window opens on; with neither display the demo "
                                "plays in the terminal"},
            {"SDL_VIDEODRIVER", "the video driver SDL uses for the window (x11, wayland, kmsdrm), instead of "
                                "the first that reaches a display"},
            {"TERM", "the kind of terminal, which decides with the terminal's own variables what --graphics "
                     "auto and --colors auto draw with"},
            {"NO_COLOR", "when set and not empty, --colors auto draws without colour"},
            {"TMUX, STY", "a multiplexer (tmux, screen) stands between: --graphics auto draws block symbols"},
            {"LC_ALL, LC_CTYPE, LANG", "a character set other than UTF-8 gives block symbols of ASCII only"},
            {"XSCREENSAVER_WINDOW", "the window --root draws into, as XScreenSaver names it"},
            {"VORNIKALO_ASSETS", "the asset file to read when --assets names none"},
        },
    };
    return text;
}

}  // namespace vornikalo::platform

/*
 * Turns the user's settings and an environment into the one Output that the frame writer draws
 * with, and asks a running tmux about itself. A choice named in the settings is taken as it
 * stands; an automatic one is guessed from the terminal's name first and chafa's terminal database
 * second. choose_output only marks that tmux's passthrough is wanted: whether tmux allows it and
 * where the pane lies are separate questions for the caller to ask. Each of those runs a tmux
 * child process and can hold the caller for about two seconds; a failure reads as an empty answer,
 * which becomes false or position 0, 0.
 */
#include "terminal/terminal_output.h"

#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

extern char** environ;

namespace vornikalo::platform::terminal_screen {

namespace {

// The value of NAME in the environment; an empty value counts as unset.
std::string_view value_of(const std::vector<std::string>& environment, std::string_view name) {
    // The '=' right after the name keeps TERM from matching TERMINFO=..., and the length test
    // keeps that index inside the entry. The view returned points into environment, which must
    // outlive it.
    for (const std::string& entry : environment) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return std::string_view(entry).substr(name.size() + 1);
    }
    return {};
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values other than EOF, so bytes above 127 go in as
    // unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The character set as the C library would take it from the environment:
// the first of LC_ALL, LC_CTYPE and LANG that is set decides.
bool locale_is_utf8(const std::vector<std::string>& environment) {
    for (const std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::string_view value = value_of(environment, name);
        // Only unset or empty names are passed over: LC_ALL=C with LANG=en_US.UTF-8 stops at
        // LC_ALL and gives false.
        if (value.empty()) continue;
        const std::string lower = lower_case(value);
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

bool inside_tmux(const std::vector<std::string>& environment) { return !value_of(environment, "TMUX").empty(); }

// tmux and screen pass no pixel graphics through unless configured to.
bool inside_multiplexer(const std::vector<std::string>& environment) {
    // TERM is looked at too because it travels over ssh, while TMUX and STY usually do not.
    const std::string_view term = value_of(environment, "TERM");
    return !value_of(environment, "TMUX").empty() || !value_of(environment, "STY").empty() ||
           term.starts_with("screen") || term.starts_with("tmux");
}

// Terminals whose terminfo entries name fewer colours than chafa's database
// assumes for a name it does not know (256).
std::optional<Colours> colours_named_by(std::string_view term) {
    // The monochrome DEC terminals, with their variants (vt100-am, vt220-8bit).
    const std::string_view family = term.substr(0, term.find('-'));
    for (const std::string_view mono : {"vt52", "vt100", "vt102", "vt220", "vt320", "vt420"})
        if (family == mono) return Colours::none;
    if (ends_with(term, "-mono")) return Colours::none;
    // The hyphen in each ending matters: xterm-256color ends in neither "-16color", "-8color" nor
    // "-color", so it falls through to the database, while xterm-color gets eight.
    if (ends_with(term, "-16color") || term == "linux") return Colours::sixteen;
    if (ends_with(term, "-8color") || ends_with(term, "-color") || term == "ansi" || term == "cons25")
        return Colours::eight;
    return std::nullopt;
}

Colours guess_colours(const std::vector<std::string>& environment, const ChafaTermInfo* info) {
    // https://no-color.org: set and not empty.
    if (!value_of(environment, "NO_COLOR").empty()) return Colours::none;
    if (const std::optional<Colours> named = colours_named_by(value_of(environment, "TERM"))) return *named;
    // Tested from most colours to fewest, as a terminal may have several of these sequences and
    // the first match wins.
    const auto has = [info](ChafaTermSeq seq) { return chafa_term_info_have_seq(info, seq) != FALSE; };
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) return Colours::full;
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) return Colours::indexed256;
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) return Colours::sixteen;
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_8)) return Colours::eight;
    return Colours::none;
}

Graphics guess_graphics(const std::vector<std::string>& environment, const ChafaTermInfo* info, Colours colours) {
    // Without colours the user asked for none, and pixel pictures are in colour.
    if (inside_multiplexer(environment) || colours == Colours::none) return Graphics::symbols;
    const auto has = [info](ChafaTermSeq seq) { return chafa_term_info_have_seq(info, seq) != FALSE; };
    // The order is the preference where a terminal knows more than one kind of graphics.
    if (has(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return Graphics::kitty;
    if (has(CHAFA_TERM_SEQ_BEGIN_SIXELS)) return Graphics::sixel;
    if (has(CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) return Graphics::iterm;
    return Graphics::symbols;
}

}  // namespace

Output choose_output(const Settings& settings, const std::vector<std::string>& environment) {
    // chafa takes a null-terminated array like environ. The pointers borrow the strings of
    // environment, so nothing may change it before the detection is done.
    std::vector<gchar*> entries;
    for (const std::string& entry : environment) entries.push_back(const_cast<gchar*>(entry.c_str()));
    entries.push_back(nullptr);
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), entries.data());

    Output output;
    // Colours are settled before graphics, since guess_graphics reads them: Colours::none with
    // automatic graphics ends in symbols.
    output.colours = settings.colours != Colours::automatic ? settings.colours : guess_colours(environment, info);
    output.graphics = settings.graphics != Graphics::automatic ? settings.graphics
                                                               : guess_graphics(environment, info, output.colours);
    output.ascii = !locale_is_utf8(environment);
    output.console_font = value_of(environment, "TERM") == "linux";
    // Guessed graphics are symbols inside tmux, so this is true only when the settings themselves
    // name pixel graphics.
    output.tmux_passthrough = inside_tmux(environment) && output.graphics != Graphics::symbols;
    output.size = settings.size;
    chafa_term_info_unref(info);
    return output;
}

namespace {

// What `tmux arguments...` prints, within two seconds; empty when it fails.
std::string tmux_says(std::vector<std::string> arguments) {
    int pipe_ends[2];
    // Close-on-exec leaves the child only the copy made as its standard output, so the pipe ends
    // when that one is closed.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    arguments.insert(arguments.begin(), "tmux");
    // The pointers are taken after "tmux" is inserted, as the insertion moves the strings.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const bool started = posix_spawnp(&child, "tmux", &actions, nullptr, argv.data(), environ) == 0;
    // The parent's own writing end has to go before the reading starts; while it is open, read
    // would never report the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    std::string said;
    if (started) {
        const auto now_ms = [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
        };
        // One deadline for all the reads together, so output that trickles in cannot extend the
        // wait.
        const long long give_up = now_ms() + 2000;
        for (;;) {
            const long long left = give_up - now_ms();
            pollfd in{pipe_ends[0], POLLIN, 0};
            if (left <= 0 || ::poll(&in, 1, static_cast<int>(left)) <= 0) break;
            char bytes[64];
            const ssize_t count = ::read(pipe_ends[0], bytes, sizeof bytes);
            // Bounds the answer: a read of up to 64 bytes is added only while at most 256 are
            // held, so it never exceeds 320.
            if (count <= 0 || said.size() > 256) break;
            said.append(bytes, static_cast<std::size_t>(count));
        }
        int status = 0;
        // A child still running is killed and then reaped by the second waitpid. If the first call
        // already reaped it, the second fails and leaves status untouched. A killed child has not
        // exited normally, so its partial output is dropped.
        if (waitpid(child, &status, WNOHANG) == 0) kill(child, SIGKILL);
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said.clear();
    }
    ::close(pipe_ends[0]);
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    return said;
}

}  // namespace

bool tmux_allows_passthrough() {
    // tmux_says has already trimmed the newline, so whole words can be compared; a failed call
    // gives an empty string and thus false.
    const std::string allowed = tmux_says({"show", "-gv", "allow-passthrough"});
    // "all" also lets invisible panes through.
    return allowed == "on" || allowed == "all";
}

void find_tmux_pane(int& pane_top, int& pane_left) {
    pane_top = pane_left = 0;
    // This process's pane, as tmux names it in the environment (%N).
    const char* pane = std::getenv("TMUX_PANE");
    // Only a well-formed name such as %12 is passed on with -t; otherwise tmux chooses the pane
    // itself.
    std::vector<std::string> arguments = {"display", "-p"};
    if (pane != nullptr && pane[0] == '%' && pane[1] != '\0' &&
        std::all_of(pane + 1, pane + std::strlen(pane), [](char c) { return c >= '0' && c <= '9'; }))
        arguments.insert(arguments.end(), {"-t", pane});
    arguments.emplace_back("#{pane_top} #{pane_left}");
    // With an empty or unreadable answer sscanf stores nothing, and the zeros set above stay.
    std::sscanf(tmux_says(arguments).c_str(), "%d %d", &pane_top, &pane_left);
}

std::vector<std::string> process_environment() {
    std::vector<std::string> environment;
    // Each entry is copied, so later changes to the process's environment do not reach the result.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) environment.emplace_back(*entry);
    return environment;
}

}  // namespace vornikalo::platform::terminal_screen

// The vornikalo program's command line: its table of options, read into
// DesktopSettings before anything is shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "desktop/desktop.h"

namespace vornikalo::platform {

struct DesktopCommandLine {
    DesktopSettings settings;
    Request request = Request::run;
};

// Reads argv; on a bad command line returns nullopt with the message in error.
std::optional<DesktopCommandLine> parse_desktop_command_line(int argc, char** argv, std::string& error);

// An X window's id as XScreenSaver passes it, 0x-prefixed hex or decimal,
// 1 .. 2^32-1; nullopt for anything else.
std::optional<std::uint64_t> parse_window_id(const std::string& text);

// The program and its options, for --help, the manual page and the completion.
const ProgramText& desktop_program_text();
std::vector<OptionText> desktop_option_texts();

}  // namespace vornikalo::platform

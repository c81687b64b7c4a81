// The command line of the project's programs: one table of options per
// program, each row holding an option's names, the value it takes, its help,
// an example and what it does to the program's settings. The parser, --help,
// the manual page and the bash completion are all made from that table, so
// they cannot drift from what the program takes.
//
// Every program also takes -h/--help and --version, and two options left out
// of its help that the build runs: --manual-page (the page in roff) and
// --bash-completion (a script for bash-completion's folder).
//
// The programs take options only: a word of its own, "-" or anything after
// "--" (which ends the options) is an unexpected argument. Short flags go
// together ("-hf"). --help ends the walk, so nothing after it can make the
// command line bad. A bad command line gives one line, "PROGRAM: WHAT (see
// --help)", and exit code 2, before anything is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornikalo::platform {

// An option as the help, the manual page and the completion show it.
//
// A value with '|' in it lists the words it takes ("auto|surface|gpu");
// FILE and PATH complete as file names, DIR as folders. A value of several
// words ("F DIR") takes that many arguments, which apply is given joined by
// VALUE_SEPARATOR (see split_values).
struct OptionText {
    const char* name;        // "--seed"
    const char* short_name;  // "-f", or "" for none
    const char* value;       // "S"; "" for an option that takes none
    const char* help;        // one paragraph, wrapped where it is shown
    const char* example;     // the options of an example command line, after the program's name
};

// Between the arguments of a value of several words: no argument holds it.
inline constexpr char VALUE_SEPARATOR = '\0';

// The arguments of a value of several words, in order.
std::vector<std::string> split_values(const std::string& value);

template <typename Settings>
struct Option {
    OptionText text;
    // Applies the value (empty for an option that takes none) to the
    // settings; on a bad value, sets error to a sentence naming the option
    // and returns false.
    std::function<bool(Settings&, const std::string& value, std::string& error)> apply;
};

// What a program is, for its help and manual page.
struct ProgramText {
    const char* name;         // "vornikalo-capture"
    const char* section;      // the manual's section: "1", "6"
    const char* summary;      // after the name in the manual's NAME: "play ..."
    const char* description;  // paragraphs separated by blank lines
    std::vector<const char*> examples;  // whole command lines
    const char* notes;        // paragraphs after the examples, or ""
    const char* exit_status;  // paragraphs: what each exit code means
    const char* see_also;     // "vornikalo(6), ffmpeg(1)"
    // The environment variables the program reads: name, what it does.
    std::vector<std::pair<const char*, const char*>> environment;
};

// What the command line asks of the program.
enum class Request { run, help, version, manual_page, bash_completion };

// Exit code of a bad command line.
inline constexpr int EXIT_BAD_COMMAND_LINE = 2;

// The rows every program has after its own: help, version, and the two
// hidden ones. Their apply is not used; the parser answers them itself.
const std::vector<OptionText>& common_options();

// The row whose name or short name is name, or nullptr.
const OptionText* find_option(const std::vector<OptionText>& rows, std::string_view name);

// The walk over argv, option by option, without the program's settings.
// Returns false with error set on an unknown option, an unexpected argument
// or a value missing or given to an option that takes none; on_option is called with the row's
// index in rows and the value, and returns false (error set) on a bad value.
bool walk_arguments(int argc, char** argv, const std::vector<OptionText>& rows, Request& request,
                    const std::function<bool(std::size_t, const std::string&, std::string&)>& on_option,
                    std::string& error);

// The rows' texts, for the help, manual page and completion.
template <typename Settings>
std::vector<OptionText> option_texts(const std::vector<Option<Settings>>& table) {
    std::vector<OptionText> rows;
    for (const Option<Settings>& option : table) rows.push_back(option.text);
    return rows;
}

// Reads argv into settings; on a bad command line returns nullopt with the
// message (without the program's name or "(see --help)") in error.
template <typename Settings>
std::optional<Request> parse_command_line(int argc, char** argv, const std::vector<Option<Settings>>& table,
                                          Settings& settings, std::string& error) {
    Request request = Request::run;
    const bool parsed = walk_arguments(
        argc, argv, option_texts(table), request,
        [&](std::size_t index, const std::string& value, std::string& why) {
            return table[index].apply(settings, value, why);
        },
        error);
    return parsed ? std::optional<Request>(request) : std::nullopt;
}

// The texts of a request other than run, made from the program's rows and
// the common ones: help, "NAME VERSION", the roff page, the bash script.
std::string help_text(const ProgramText& program, const std::vector<OptionText>& rows);
std::string version_text(const ProgramText& program);
std::string manual_page(const ProgramText& program, const std::vector<OptionText>& rows);
std::string bash_completion(const ProgramText& program, const std::vector<OptionText>& rows);

// Writes the request's text to standard output; returns the exit code (0,
// or 1 when standard output cannot be written).
int answer_request(Request request, const ProgramText& program, const std::vector<OptionText>& rows);

// Writes "PROGRAM: ERROR (see --help)" on standard error and returns 2.
int report_bad_command_line(const ProgramText& program, const std::string& error);

// Strict whole numbers from 0 to max: digits only, no sign, space or
// leading '+'; nullopt otherwise.
std::optional<std::uint64_t> parse_unsigned(const std::string& text, std::uint64_t max);

// A whole number from min to max as the value of option; otherwise false,
// with error "OPTION takes a whole number from MIN to MAX, not 'VALUE'".
bool parse_whole_number(const char* option, const std::string& value, std::uint64_t min, std::uint64_t max,
                        std::uint64_t& number, std::string& error);

// The values every program reads alike: the seed, 0 .. 2^64-1, and the
// asset file's path, not empty.
bool parse_seed(const std::string& value, std::optional<std::uint64_t>& seed, std::string& error);
bool parse_asset_path(const std::string& value, std::string& path, std::string& error);

// The position of value among the words of choices ("auto|surface|gpu");
// otherwise nullopt, with error "OPTION takes auto, surface or gpu, not 'VALUE'".
std::optional<std::size_t> parse_choice(const char* option, const char* choices, const std::string& value,
                                        std::string& error);

}  // namespace vornikalo::platform

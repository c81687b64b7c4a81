/*
 * Turns a table of options into what a program needs at its command line. walk_arguments reads
 * argv against the rows, while help_text, manual_page and bash_completion write the same rows out
 * as plain text, roff and a shell script. all_rows puts the program's rows before the common ones,
 * an order walk_arguments relies on to tell them apart. The walk leaves a Request, whose text
 * answer_request prints. The functions that check a value put their complaint in an error string,
 * which report_bad_command_line can print.
 */
#include "host/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "host/host_files.h"

#ifndef VORNIKALO_VERSION
// Has to be a string literal: manual_page joins it to its neighbours by writing them side by side.
#define VORNIKALO_VERSION "unknown"
#endif
#ifndef VORNIKALO_RELEASE_DATE
#define VORNIKALO_RELEASE_DATE ""
#endif

namespace vornikalo::platform {

namespace {

// In columns, the indent counted but not the line end.
constexpr std::size_t HELP_WIDTH = 78;
constexpr const char* HELP_INDENT = "    ";

// Left out of the help: the build runs them to make the installed files.
constexpr std::string_view MANUAL_PAGE_OPTION = "--manual-page";
constexpr std::string_view BASH_COMPLETION_OPTION = "--bash-completion";

// A flag has an empty value name, not a null one: its first character is read here.
bool takes_value(const OptionText& row) { return row.value[0] != '\0'; }

// The program's rows keep their positions, so an index below rows.size() means the same row in
// both lists. The result is a copy, and pointers into it last only as long as the caller keeps it.
std::vector<OptionText> all_rows(const std::vector<OptionText>& rows) {
    std::vector<OptionText> all = rows;
    all.insert(all.end(), common_options().begin(), common_options().end());
    return all;
}

// The words of text (any run of blanks and line ends between them).
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> list;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!word.empty()) list.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to store it.
    if (!word.empty()) list.push_back(word);
    return list;
}

// The paragraphs of text, split at blank lines.
std::vector<std::string> paragraphs(std::string_view text) {
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        // Four line ends in a row between "a" and "b" give the parts "a", "" and "b"; the empty
        // one is dropped here.
        if (!words(part).empty()) list.emplace_back(part);
        // After the last part this lies past the end of text, and the loop test stops before
        // substr could be given it.
        start = end + 2;
    }
    return list;
}

// The paragraph's words in lines of at most HELP_WIDTH columns, each
// started by indent (a longer word stands on a line of its own).
std::string wrap(std::string_view paragraph, std::string_view indent) {
    std::string text, line;
    for (const std::string& word : words(paragraph)) {
        // The 1 is the blank before the word. With an indent of 4 and 70 columns in the line, a
        // word of 3 makes 78 and still fits; one of 4 starts a new line.
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > HELP_WIDTH) {
            text += std::string(indent) + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) text += std::string(indent) + line + "\n";
    return text;
}

// How many arguments the value takes: the words of its name.
std::size_t value_count(const OptionText& row) { return words(row.value).size(); }

// "-h, --help" with ", " between the names, or the long name alone where there is no short one.
std::string names_of(const OptionText& row, std::string_view between) {
    std::string names;
    if (row.short_name[0] != '\0') names += std::string(row.short_name) + std::string(between);
    return names + row.name;
}

// ---- The manual page, in roff ----------------------------------------------

// Text for roff: backslashes kept, minus signs throughout a word that
// starts with a dash (an option, "-" for standard output), and no line that
// roff would take as a request.
std::string roff(std::string_view text) {
    std::string out;
    bool line_start = true, word_start = true, option_word = false;
    for (const char c : text) {
        // Decided at a word's first character and held to its end: both dashes of "--help" are
        // escaped, the one in "well-known" is not.
        if (word_start) option_word = c == '-';
        // \& prints nothing, but moves the dot or quote away from the start of the line.
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-' && option_word) out += "\\-";
        else out += c;
        line_start = c == '\n';
        // The brackets, bar and equals sign start a word too, so the option in "(--help)" and the
        // minus in "=-1" are escaped.
        word_start = c == ' ' || c == '\n' || c == '(' || c == '[' || c == '|' || c == '=';
    }
    return out;
}

// The paragraphs as roff text, each on one line, with the request between
// them (.PP in a section, .IP in an option's entry).
std::string roff_paragraphs(std::string_view text, std::string_view between = ".PP") {
    std::string out;
    bool first = true;
    for (const std::string& paragraph : paragraphs(text)) {
        if (!first) out += std::string(between) + "\n";
        first = false;
        std::string line;
        // Joining with single blanks takes out the line ends inside the paragraph, so only its
        // first character can stand at the start of a line.
        for (const std::string& word : words(paragraph)) line += (line.empty() ? "" : " ") + word;
        out += roff(line) + "\n";
    }
    return out;
}

// Changes ASCII letters only, whatever the locale.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// ---- The bash completion ------------------------------------------------------

// What completes as a value's word: its choices, file names, folders or
// nothing. mapfile keeps each name whole, spaces and all; -o filenames has
// bash quote what it puts on the line.
std::string completion_of(const std::string& value) {
    // "a|b|c" becomes the word list 'a b c'. It goes between single quotes as it is, so a choice
    // must not hold one.
    if (value.find('|') != std::string::npos) {
        std::string list = value;
        for (char& c : list)
            if (c == '|') c = ' ';
        return "mapfile -t COMPREPLY < <(compgen -W '" + list + "' -- \"$cur\")";
    }
    // The value's name in the table picks the completion, so the spelling counts: "file" in small
    // letters would complete to nothing.
    if (value == "FILE" || value == "PATH")
        return "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")";
    if (value == "DIR")
        return "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")";
    return "COMPREPLY=()";
}

// "a-b" gives "_a_b".
std::string shell_function_name(std::string_view program) {
    std::string name = "_";
    for (const char c : program) name += (c == '-' ? '_' : c);
    return name;
}

// What taking one option did to the walk.
enum class Taken { more, help, failed };

// The short flags of "-hf", each a short name of a row that takes no value,
// in order; empty when arg is not such a group.
std::vector<const OptionText*> combined_short_flags(const std::vector<OptionText>& all, const std::string& arg) {
    std::vector<const OptionText*> flags;
    // Two flags at least: "-h" alone is looked up like any other name, and a second dash marks a
    // long one.
    if (arg.size() < 3 || arg[0] != '-' || arg[1] == '-') return {};
    for (std::size_t k = 1; k < arg.size(); ++k) {
        const OptionText* row = find_option(all, std::string{'-', arg[k]});
        // One letter that is no flag turns down the whole group before any of it is acted on;
        // walk_arguments then looks arg up as a single name.
        if (row == nullptr || takes_value(*row) || row->short_name[0] == '\0') return {};
        flags.push_back(row);
    }
    return flags;
}

}  // namespace

// Undoes the joining done in walk_arguments. The list starts with one empty value and gains one at
// each separator, so "" gives one empty value and two separators give three, empty ones included.
std::vector<std::string> split_values(const std::string& value) {
    std::vector<std::string> values(1);
    for (const char c : value) {
        if (c == VALUE_SEPARATOR) values.emplace_back();
        else values.back() += c;
    }
    return values;
}

const std::vector<OptionText>& common_options() {
    // Built at the first call and kept, so the reference stays good and all_rows may take begin()
    // and end() from two calls.
    static const std::vector<OptionText> rows{
        {"--help", "-h", "", "show this help and stop", "--help"},
        {"--version", "", "", "show the program's version and stop", "--version"},
    };
    return rows;
}

// The first match wins, so in the joined list a program's row goes before a common one of the same
// name. An empty short name means there is none; without that test an empty name would match such
// a row.
const OptionText* find_option(const std::vector<OptionText>& rows, std::string_view name) {
    for (const OptionText& row : rows)
        if (name == row.name || (row.short_name[0] != '\0' && name == row.short_name)) return &row;
    return nullptr;
}

// Goes from left to right and hands each option over as it is met, so those before a bad one have
// already reached on_option when this returns false. request must come in as Request::run, or
// --version is not noted. The result is true for a good line and also as soon as --help is met.
bool walk_arguments(int argc, char** argv, const std::vector<OptionText>& rows, Request& request,
                    const std::function<bool(std::size_t, const std::string&, std::string&)>& on_option,
                    std::string& error) {
    const std::vector<OptionText> all = all_rows(rows);
    // One option with its value: a common row is answered here (--help ends
    // the walk, so that nothing after it can make the command line bad; a
    // request for help wins over one for the version), the program's own
    // are handed to on_option.
    const auto take = [&](const OptionText& row, const std::string& value) {
        // The position comes from the address, so row must be an element of all, not a copy. With
        // 5 program rows, 0 to 4 go to on_option and 5 and 6 are the common ones.
        const std::size_t index = static_cast<std::size_t>(&row - all.data());
        if (index < rows.size()) return on_option(index, value, error) ? Taken::more : Taken::failed;
        if (std::string_view(row.name) == "--help") {
            request = Request::help;
            return Taken::help;
        }
        // An earlier request stays: after --manual-page, --version changes nothing.
        if (request == Request::run) request = Request::version;
        return Taken::more;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The programs take no arguments besides options: a word, "-" or
        // anything after "--" is one too many.
        if (arg == "--" && i + 1 < argc) {
            error = "unexpected argument '" + std::string(argv[i + 1]) + "'";
            return false;
        }
        if (arg == "--") return true;
        // The size test also catches an empty argument.
        if (arg.size() < 2 || arg[0] != '-') {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
        if (arg == MANUAL_PAGE_OPTION) {
            // Replaces an earlier --version. The walk goes on, so a bad argument after this one
            // still fails.
            request = Request::manual_page;
            continue;
        }
        if (arg == BASH_COMPLETION_OPTION) {
            request = Request::bash_completion;
            continue;
        }
        if (const auto flags = combined_short_flags(all, arg); !flags.empty()) {
            for (const OptionText* row : flags) {
                const Taken taken = take(*row, "");
                // Help ends the walk as a success, a refused option as a failure; either way the
                // flags left in the group are not taken.
                if (taken != Taken::more) return taken == Taken::help;
            }
            continue;
        }
        // --name=value is --name value; short names take no '='.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // Without an '=' substr takes the whole argument. The cut is at the first '=', so
        // "--x=a=b" has the value "a=b".
        const std::string name = arg.substr(0, equals);
        const OptionText* row = find_option(all, name);
        if (row == nullptr) {
            error = "unknown option '" + name + "'";
            return false;
        }
        std::string value;
        const std::size_t count = value_count(*row);
        if (equals != std::string::npos && count == 0) {
            error = std::string(row->name) + " takes no value, not '" + arg.substr(equals + 1) + "'";
            return false;
        }
        // The first argument may follow '='; the others come after it.
        const std::size_t after_equals = equals != std::string::npos ? 1 : 0;
        // argc - 1 - i arguments are left. For a value of two words, "--x 3" at the end of the
        // line leaves 1, fewer than 2, and is refused; "--x=3 4" needs only 2 - 1 = 1.
        if (count > 0 && static_cast<std::size_t>(argc - 1 - i) < count - after_equals) {
            const std::string needs = count > 1 ? " needs " + std::to_string(count) + " values (" : " needs a value (";
            error = std::string(row->name) + needs + row->value + ")";
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0) value += VALUE_SEPARATOR;
            // Values are taken as they stand, even with a dash in front: "--x -1" gives "-1". ++i
            // steps over each one, so the outer loop goes on behind the last.
            value += k == 0 && after_equals ? arg.substr(equals + 1) : std::string(argv[++i]);
        }
        const Taken taken = take(*row, value);
        if (taken != Taken::more) return taken == Taken::help;
    }
    return true;
}

// Where the asset file is looked for, as the manual page's FILES says it.
std::string asset_file_places() {
#ifdef _WIN32
    return "The asset file with the demo's three images. Without --assets or VORNIKALO_ASSETS the program "
           "reads zizido.1 beside the program (" + std::string(installed_data_directory()) + "). A zizido.1 in "
           "the working folder is read only when named, as with --assets .\\zizido.1.";
#else
    const std::string data(installed_data_directory());
    const std::string from_program(data_directory_from_program());
    return "The asset file with the demo's three images. Without --assets or VORNIKALO_ASSETS the program "
           "reads the first it finds of: " + data + "/zizido.1, the data folder it was installed with; " +
           from_program + "/zizido.1 from the program's own folder, the same place in an installed tree "
           "that was moved elsewhere; and zizido.1 beside the program, as in the build folder. A zizido.1 in "
           "the working directory is read only when named, as with --assets ./zizido.1.";
#endif
}

// Descriptions, help and notes go through wrap; the usage line, the option heads and the closing
// examples keep their length, however long they are.
std::string help_text(const ProgramText& program, const std::vector<OptionText>& rows) {
    std::string text = std::string("usage: ") + program.name + " [options]\n";
    bool first = true;
    for (const std::string& paragraph : paragraphs(program.description)) {
        // The blank line goes between paragraphs only; the first follows the usage line directly.
        text += (first ? "" : "\n") + wrap(paragraph, "");
        first = false;
    }
    text += "\noptions:\n";
    for (const OptionText& row : all_rows(rows)) {
        std::string head = "  " + names_of(row, ", ");
        if (takes_value(row)) head += std::string(" ") + row.value;
        text += head + "\n" + wrap(row.help, HELP_INDENT);
        text += wrap(std::string("e.g. ") + program.name + " " + row.example, HELP_INDENT);
    }
    if (!program.examples.empty()) {
        text += "\nexamples:\n";
        for (const char* example : program.examples) text += std::string("  ") + example + "\n";
    }
    for (const std::string& paragraph : paragraphs(program.notes)) text += "\n" + wrap(paragraph, "");
    text += "\nexit status:\n";
    for (const std::string& paragraph : paragraphs(program.exit_status)) text += wrap(paragraph, "  ");
    return text;
}

std::string version_text(const ProgramText& program) {
    return std::string(program.name) + " " + VORNIKALO_VERSION + "\n";
}

// The sections in the order of man-pages(7).
std::string manual_page(const ProgramText& program, const std::vector<OptionText>& rows) {
    const std::string name = program.name;
    // A line starting with .\" is a roff comment and does not show on the page.
    std::string page = ".\\\" Made by " + name + " --manual-page from its option table.\n";
    // The section is compared as text: "6" gives "Games", all else "User Commands".
    page += ".TH " + upper(roff(name)) + " " + program.section + " \"" VORNIKALO_RELEASE_DATE "\" \"vornikalo " +
            VORNIKALO_VERSION "\" \"" + (std::string_view(program.section) == "6" ? "Games" : "User Commands") +
            "\"\n";
    // apropos and whatis take their entry from this "name \- summary" line, so the summary must
    // hold no line end.
    page += ".SH NAME\n" + roff(name) + " \\- " + roff(program.summary) + "\n";
    // .RI sets its arguments in roman and italic by turns: upright brackets around an italic word.
    page += ".SH SYNOPSIS\n.B " + roff(name) + "\n.RI [ options ]\n";
    page += ".SH DESCRIPTION\n" + roff_paragraphs(program.description);
    page += ".SH OPTIONS\n";
    for (const OptionText& row : all_rows(rows)) {
        // .TP takes the next line as the entry's label and indents what follows, so the head has
        // to be one line.
        page += ".TP\n";
        std::string head;
        if (row.short_name[0] != '\0') head += "\\fB" + roff(row.short_name) + "\\fR, ";
        head += "\\fB" + roff(row.name) + "\\fR";
        if (takes_value(row)) head += " \\fI" + roff(row.value) + "\\fR";
        // .IP keeps further paragraphs at the entry's indent, where .PP would go back to the
        // margin.
        page += head + "\n" + roff_paragraphs(row.help, ".IP");
        page += ".br\nFor example: \\fB" + roff(name + " " + row.example) + "\\fR\n";
    }
    // Written by hand, since "--" is no row of the table: walk_arguments deals with it before it
    // looks up names.
    page += ".TP\n\\fB\\-\\-\\fR\n" + roff_paragraphs("ends the options; the program takes no other arguments");
    page += ".SH EXIT STATUS\n" + roff_paragraphs(program.exit_status);
    if (!program.environment.empty()) {
        page += ".SH ENVIRONMENT\n";
        for (const auto& [variable, text] : program.environment)
            page += ".TP\n.B " + roff(variable) + "\n" + roff_paragraphs(text, ".IP");
    }
    page += ".SH FILES\n.TP\n.I zizido.1\n" + roff_paragraphs(asset_file_places());
    // Counts paragraphs, so notes made of blanks alone bring no empty section.
    if (paragraphs(program.notes).size() > 0) page += ".SH NOTES\n" + roff_paragraphs(program.notes);
    if (!program.examples.empty()) {
        page += ".SH EXAMPLES\n";
        // .nf keeps the example's line unfilled and .RS indents it; .RE and .fi undo both for the
        // text after it.
        for (const char* example : program.examples)
            page += ".PP\n.nf\n.RS\n\\fB" + roff(example) + "\\fR\n.RE\n.fi\n";
    }
    page += ".SH SEE ALSO\n" + roff(program.see_also) + "\n";
    return page;
}

// The script tries in turn: nothing after "--", the value of the option just before, the later
// words of a longer value, and last the option names. A case that matches returns, so the order
// decides.
std::string bash_completion(const ProgramText& program, const std::vector<OptionText>& rows) {
    const std::string function = shell_function_name(program.name);
    std::string script = std::string("# bash completion for ") + program.name + ", made by " + program.name +
                         " --bash-completion from its option table.\n";
    script += function + "()\n{\n";
    // "--x=5" arrives as --x, = and 5: prev is then =, and the option is fetched from two words
    // back. With nothing typed after the '=', cur is the = itself and is emptied, while prev is
    // already --x.
    script +=
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev= word\n"
        "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    # Nothing after '--', which ends the options.\n"
        "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
        "        [[ $word == -- ]] && { COMPREPLY=(); return; }\n"
        "    done\n"
        "    # A name being typed as my\\ file or 'my file: the name itself.\n"
        "    cur=${cur//\\\\/}\n"
        "    cur=${cur#[\\\"\\']}\n"
        "    # --option=value: bash splits the word at '='.\n"
        "    if [[ $cur == = ]]; then\n"
        "        cur=\n"
        "    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then\n"
        "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    fi\n"
        "    case $prev in\n";
    std::string all_names;
    // Found in the same pass as the first words; it sets how many case blocks follow for the later
    // ones.
    std::size_t most_words = 0;
    for (const OptionText& row : all_rows(rows)) {
        all_names += (all_names.empty() ? "" : " ") + names_of(row, " ");
        if (takes_value(row))
            script += std::string("        ") + row.name + ") " + completion_of(words(row.value).front()) +
                      "; return ;;\n";
        most_words = std::max(most_words, value_count(row));
    }
    script += "    esac\n";
    // The later words of a value of several words: the option stands that
    // many words back.
    for (std::size_t k = 2; k <= most_words; ++k) {
        // Word 0 is the program's name, so an option k words back needs COMP_CWORD above k. In
        // "--x 3 4" the 4 is word 3 and its option word 1, which is k = 2.
        script += "    (( COMP_CWORD > " + std::to_string(k) + " )) && case ${COMP_WORDS[COMP_CWORD-" +
                  std::to_string(k) + "]} in\n";
        for (const OptionText& row : all_rows(rows))
            if (value_count(row) >= k)
                script += std::string("        ") + row.name + ") " + completion_of(words(row.value)[k - 1]) +
                          "; return ;;\n";
        script += "    esac\n";
    }
    // Reached only when no case above has returned, so the word is completed as an option name.
    script += "    mapfile -t COMPREPLY < <(compgen -W '" + all_names + "' -- \"$cur\")\n}\n";
    script += "complete -F " + function + " " + program.name + "\n";
    return script;
}

// Returns the exit status: 0 once the text is written, 1 if it could not be. Request::run prints
// nothing and gives 0 as well, so a caller must look at the request, not the result, to know
// whether to go on.
int answer_request(Request request, const ProgramText& program, const std::vector<OptionText>& rows) {
    std::string text;
    switch (request) {
        case Request::help: text = help_text(program, rows); break;
        case Request::version: text = version_text(program); break;
        case Request::manual_page: text = manual_page(program, rows); break;
        case Request::bash_completion: text = bash_completion(program, rows); break;
        case Request::run: return 0;
    }
    // The flush belongs to the test: a short text may still sit in the buffer after fwrite, and a
    // full disk shows only when it is written out.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (written) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output\n", program.name);
    return 1;
}

// Prints to standard error and hands back the exit status for the caller to return.
int report_bad_command_line(const ProgramText& program, const std::string& error) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program.name, error.c_str());
    return EXIT_BAD_COMMAND_LINE;
}

std::optional<std::uint64_t> parse_unsigned(const std::string& text, std::uint64_t max) {
    // Twenty digits hold the largest 64-bit number, 18446744073709551615; longer text is refused
    // even if it only has leading zeros.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since a wrapped product would look like a good number. With
        // max 255 and "256", value is 25 at the last digit and (255 - 6) / 10 is 24, so it is
        // refused; for "255" the bound is 25 and it passes.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The lower bound is tested here, as parse_unsigned knows only the upper one. number is written on
// success alone, so a default in it outlives a bad value.
bool parse_whole_number(const char* option, const std::string& value, std::uint64_t min, std::uint64_t max,
                        std::uint64_t& number, std::string& error) {
    const auto parsed = parse_unsigned(value, max);
    if (!parsed || *parsed < min) {
        error = std::string(option) + " takes a whole number from " + std::to_string(min) + " to " +
                std::to_string(max) + ", not '" + value + "'";
        return false;
    }
    number = *parsed;
    return true;
}

// Takes the full 64-bit range, 0 included; on an error seed keeps what it had.
bool parse_seed(const std::string& value, std::optional<std::uint64_t>& seed, std::string& error) {
    std::uint64_t number = 0;
    if (!parse_whole_number("--seed", value, 0, std::numeric_limits<std::uint64_t>::max(), number, error))
        return false;
    seed = number;
    return true;
}

// An empty path stands for the usual search in the run's settings, so "--assets=" is refused here
// instead of quietly meaning that.
bool parse_asset_path(const std::string& value, std::string& path, std::string& error) {
    if (value.empty()) {
        error = "--assets takes the path of an asset file, not an empty name";
        return false;
    }
    path = value;
    return true;
}

// Returns the position of value among the choices: with "a|b|c", "b" gives 1. Reordering the
// choices therefore changes what callers get. The match is exact, capitals included.
std::optional<std::size_t> parse_choice(const char* option, const char* choices, const std::string& value,
                                        std::string& error) {
    std::vector<std::string> words;
    std::string_view rest = choices;
    // Each round cuts off one choice and its bar; the last has no bar after it and is added below
    // the loop.
    for (std::size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1))
        words.emplace_back(rest.substr(0, bar));
    words.emplace_back(rest);
    for (std::size_t i = 0; i < words.size(); ++i)
        if (value == words[i]) return i;
    std::string list;
    // Three choices read "a, b or c": nothing before the first, " or " before the last, a comma
    // before those between.
    for (std::size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    error = std::string(option) + " takes " + list + ", not '" + value + "'";
    return std::nullopt;
}

}  // namespace vornikalo::platform

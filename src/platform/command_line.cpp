/*
 * Reads a program's arguments against a table of option rows, and writes the help, the manual page
 * and the bash completion from the same table, so a new row shows up in each. walk_arguments hands
 * the program's own options to a callback and records in request whether a text was asked for
 * instead. answer_request then makes and prints that text; when the walk fails, its error is
 * worded for report_bad_command_line. The common rows are put after the program's own, so a row's
 * index tells the two apart.
 */
#include "platform/command_line.h"

#include <cerrno>
#include <cstdio>
#include <limits>

#ifndef VORNIKALO_VERSION
// Must be a string literal: manual_page joins it to its neighbours at compile time.
#define VORNIKALO_VERSION "unknown"
#endif

namespace vornikalo::platform {

namespace {

// Columns of a help line, the indent included.
constexpr std::size_t HELP_WIDTH = 78;
constexpr const char* HELP_INDENT = "    ";

// Left out of the help: the build runs them to make the installed files.
constexpr std::string_view MANUAL_PAGE_OPTION = "--manual-page";
constexpr std::string_view BASH_COMPLETION_OPTION = "--bash-completion";

// An option without a value has an empty text here, not a null pointer: the first character is
// read unchecked.
bool takes_value(const OptionText& row) { return row.value[0] != '\0'; }

// The program's rows must stay first: walk_arguments takes an index below rows.size() as one of
// the program's own.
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
        // Four line ends in a row leave an empty part between two paragraphs, which is dropped
        // here.
        if (!words(part).empty()) list.emplace_back(part);
        // After the last paragraph this lands beyond the text, which ends the loop.
        start = end + 2;
    }
    return list;
}

// The paragraph's words in lines of at most HELP_WIDTH columns, each
// started by indent (a longer word stands on a line of its own).
std::string wrap(std::string_view paragraph, std::string_view indent) {
    std::string text, line;
    for (const std::string& word : words(paragraph)) {
        // The 1 is the blank before the word. With an indent of 4 and 68 columns in line, a word
        // of 5 makes 78 and stays, while one of 6 starts a new line. Without the test for an empty
        // line, a word too long for the width would leave a blank line before it.
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > HELP_WIDTH) {
            text += std::string(indent) + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) text += std::string(indent) + line + "\n";
    return text;
}

// With ", " between them the names read "-h, --help"; a row with no short name gives the long one
// alone.
std::string names_of(const OptionText& row, std::string_view between) {
    std::string names;
    if (row.short_name[0] != '\0') names += std::string(row.short_name) + std::string(between);
    return names + row.name;
}

// ---- The manual page, in roff ----------------------------------------------

// Text for roff: backslashes kept, a minus sign where a dash starts a word
// (options), and no line that roff would take as a request.
std::string roff(std::string_view text) {
    std::string out;
    char before = ' ';
    for (const char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-' && (before == ' ' || before == '\n' || before == '(' || before == '[' ||
                              before == '|' || before == '-' || before == '='))
            out += "\\-";
        else out += c;
        // The source character is kept, not what was written for it. So both leading dashes of
        // "--manual-page" are escaped, one after a blank and one after a dash, and the dash inside
        // the word stays as it is.
        before = c;
    }
    // This needs a second pass: in the first, the backslash of \& would itself be escaped. \&
    // prints nothing and only keeps roff from seeing a request at the line's start.
    std::string safe;
    bool line_start = true;
    for (const char c : out) {
        if (line_start && (c == '.' || c == '\'')) safe += "\\&";
        safe += c;
        line_start = c == '\n';
    }
    return safe;
}

// The paragraphs as roff text, one sentence of words a line, .PP between them.
std::string roff_paragraphs(std::string_view text) {
    std::string out;
    bool first = true;
    for (const std::string& paragraph : paragraphs(text)) {
        if (!first) out += ".PP\n";
        first = false;
        std::string line;
        // Joined into one line, a paragraph has a single line start, so a word such as ".TH"
        // further in cannot be taken as a request.
        for (const std::string& word : words(paragraph)) line += (line.empty() ? "" : " ") + word;
        out += roff(line) + "\n";
    }
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// ---- The bash completion ------------------------------------------------------

// What completes after an option: its words, file names, folders or nothing.
std::string completion_of(const OptionText& row) {
    const std::string value = row.value;
    // A value with '|' lists the words it may take: "on|off" offers on and off. FILE, PATH and DIR
    // are matched exactly, and any other value completes to nothing.
    if (value.find('|') != std::string::npos) {
        std::string list = value;
        for (char& c : list)
            if (c == '|') c = ' ';
        return "COMPREPLY=($(compgen -W '" + list + "' -- \"$cur\"))";
    }
    // compopt makes bash treat the results as file names, adding a slash to folders; where it is
    // missing, its complaint is dropped and the names are still offered.
    if (value == "FILE" || value == "PATH")
        return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))";
    if (value == "DIR") return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))";
    return "COMPREPLY=()";
}

// "demo-tool" gives "_demo_tool", used both to define the function and to register it.
std::string shell_function_name(std::string_view program) {
    std::string name = "_";
    for (const char c : program) name += (c == '-' ? '_' : c);
    return name;
}

}  // namespace

const std::vector<OptionText>& common_options() {
    // Built once, so the begin() and end() that all_rows takes from separate calls belong to the
    // same vector.
    static const std::vector<OptionText> rows{
        {"--help", "-h", "", "show this help and stop", "--help"},
        {"--version", "", "", "show the program's version and stop", "--version"},
    };
    return rows;
}

// The result points into rows, so it is good only while they live unchanged. An empty short name
// is skipped, or an empty argument would match it.
const OptionText* find_option(const std::vector<OptionText>& rows, std::string_view name) {
    for (const OptionText& row : rows)
        if (name == row.name || (row.short_name[0] != '\0' && name == row.short_name)) return &row;
    return nullptr;
}

// The walk stops at the first bad argument, so on_option may already have been called for those
// before it.
bool walk_arguments(int argc, char** argv, const std::vector<OptionText>& rows, Request& request,
                    const std::function<bool(std::size_t, const std::string&, std::string&)>& on_option,
                    std::string& error) {
    const std::vector<OptionText> all = all_rows(rows);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Compared whole, before the table is searched, so neither of these two takes a value;
        // each replaces a request made earlier.
        if (arg == MANUAL_PAGE_OPTION) {
            request = Request::manual_page;
            continue;
        }
        if (arg == BASH_COMPLETION_OPTION) {
            request = Request::bash_completion;
            continue;
        }
        // --name=value is --name value; short names take no '='.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // Without '=' this is the whole argument: "--size=4" gives "--size", but "-s=4" is looked
        // up as it stands.
        const std::string name = arg.substr(0, equals);
        const OptionText* row = find_option(all, name);
        if (row == nullptr) {
            error = "unknown option '" + name + "'";
            return false;
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!takes_value(*row)) {
                error = std::string(row->name) + " takes no value, not '" + arg.substr(equals + 1) + "'";
                return false;
            }
            // "--name=" gives an empty value, and on_option has to judge it.
            value = arg.substr(equals + 1);
        } else if (takes_value(*row)) {
            if (i + 1 >= argc) {
                error = std::string(row->name) + " needs a value (" + row->value + ")";
                return false;
            }
            // The next argument is the value whatever it looks like, even with a leading dash, and
            // the loop skips it.
            value = argv[++i];
        }
        // row points into all, which starts with rows in the same order, so the distance is the
        // index on_option expects.
        const std::size_t index = static_cast<std::size_t>(row - all.data());
        if (index >= rows.size()) {
            // One of the common rows; a request for help wins over one for the version.
            const Request asked = std::string_view(row->name) == "--help" ? Request::help : Request::version;
            // "--help --version" and the reverse both end as help. The walk goes on, so a bad
            // option after --help is still an error.
            if (request == Request::run || asked == Request::help) request = asked;
            continue;
        }
        if (!on_option(index, value, error)) return false;
    }
    return true;
}

std::string help_text(const ProgramText& program, const std::vector<OptionText>& rows) {
    std::string text = std::string("usage: ") + program.name + " [options]\n";
    for (const std::string& paragraph : paragraphs(program.description)) text += wrap(paragraph, "");
    text += "\noptions:\n";
    for (const OptionText& row : all_rows(rows)) {
        std::string head = "  " + names_of(row, ", ");
        if (takes_value(row)) head += std::string(" ") + row.value;
        text += head + "\n" + wrap(row.help, HELP_INDENT);
        text += wrap(std::string("e.g. ") + program.name + " " + row.example, HELP_INDENT);
    }
    if (!program.examples.empty()) {
        text += "\nexamples:\n";
        // Not wrapped, so that a long command stays on one line.
        for (const char* example : program.examples) text += std::string("  ") + example + "\n";
    }
    for (const std::string& paragraph : paragraphs(program.notes)) text += "\n" + wrap(paragraph, "");
    return text;
}

std::string version_text(const ProgramText& program) {
    return std::string(program.name) + " " + VORNIKALO_VERSION + "\n";
}

std::string manual_page(const ProgramText& program, const std::vector<OptionText>& rows) {
    const std::string name = program.name;
    std::string page = ".\\\" Made by " + name + " --manual-page from its option table.\n";
    page += ".TH " + upper(roff(name)) + " " + program.section + " \"\" \"vornikalo " VORNIKALO_VERSION "\" \"" +
            (std::string_view(program.section) == "6" ? "Games" : "User Commands") + "\"\n";
    page += ".SH NAME\n" + roff(name) + " \\- " + roff(program.summary) + "\n";
    page += ".SH SYNOPSIS\n.B " + roff(name) + "\n.RI [ options ]\n";
    page += ".SH DESCRIPTION\n" + roff_paragraphs(program.description);
    page += ".SH OPTIONS\n";
    for (const OptionText& row : all_rows(rows)) {
        page += ".TP\n";
        std::string head;
        if (row.short_name[0] != '\0') head += "\\fB" + roff(row.short_name) + "\\fR, ";
        // The font changes are added outside roff(), which would turn their backslashes into
        // printed ones.
        head += "\\fB" + roff(row.name) + "\\fR";
        if (takes_value(row)) head += " \\fI" + roff(row.value) + "\\fR";
        page += head + "\n" + roff_paragraphs(row.help);
        page += "For example: \\fB" + roff(name + " " + row.example) + "\\fR\n";
    }
    if (!program.examples.empty()) {
        page += ".SH EXAMPLES\n";
        for (const char* example : program.examples)
            page += ".PP\n.nf\n.RS\n\\fB" + roff(example) + "\\fR\n.RE\n.fi\n";
    }
    // Notes holding only blanks have no paragraphs, and then the heading is left out too.
    if (paragraphs(program.notes).size() > 0) page += ".SH NOTES\n" + roff_paragraphs(program.notes);
    page += ".SH FILES\n.TP\n.I zizido.1\n" +
            roff_paragraphs("The asset file with the demo's three images. Without --assets the "
                            "program reads the first it finds of: the working directory's, the "
                            "one beside the program, the one in ../share/vornikalo from the "
                            "program's folder (where the installation put it, wherever it was "
                            "installed or moved), and the one in the data folder the program "
                            "was built for.");
    page += ".SH EXIT STATUS\n" + roff_paragraphs(program.exit_status);
    page += ".SH SEE ALSO\n" + roff(program.see_also) + "\n";
    return page;
}

std::string bash_completion(const ProgramText& program, const std::vector<OptionText>& rows) {
    const std::string function = shell_function_name(program.name);
    std::string script = std::string("# bash completion for ") + program.name + ", made by " + program.name +
                         " --bash-completion from its option table.\n";
    script += function + "()\n{\n";
    script +=
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
        "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    # --option=value: bash splits the word at '='.\n"
        "    if [[ $cur == = ]]; then\n"
        "        cur=\n"
        "    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then\n"
        "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    fi\n"
        "    case $prev in\n";
    std::string all_names;
    for (const OptionText& row : all_rows(rows)) {
        // The names are gathered in the same pass as the cases but offered after esac, since the
        // case of an option with a value returns first.
        all_names += (all_names.empty() ? "" : " ") + names_of(row, " ");
        if (takes_value(row))
            script += std::string("        ") + row.name + ") " + completion_of(row) + "; return ;;\n";
    }
    script += "    esac\n";
    script += "    COMPREPLY=($(compgen -W '" + all_names + "' -- \"$cur\"))\n}\n";
    script += "complete -F " + function + " " + program.name + "\n";
    return script;
}

// Gives the exit status. Request::run prints nothing and also gives 0, so a caller must look at
// request itself to know whether to go on.
int answer_request(Request request, const ProgramText& program, const std::vector<OptionText>& rows) {
    std::string text;
    switch (request) {
        case Request::help: text = help_text(program, rows); break;
        case Request::version: text = version_text(program); break;
        case Request::manual_page: text = manual_page(program, rows); break;
        case Request::bash_completion: text = bash_completion(program, rows); break;
        case Request::run: return 0;
    }
    // The text may still sit in the stream's buffer after fwrite, so a full disk may show only at
    // the flush.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (written) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output\n", program.name);
    return 1;
}

int report_bad_command_line(const ProgramText& program, const std::string& error) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program.name, error.c_str());
    return EXIT_BAD_COMMAND_LINE;
}

std::optional<std::uint64_t> parse_unsigned(const std::string& text, std::uint64_t max) {
    // The largest 64-bit number has 20 digits; leading zeros count towards that length.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as the product could wrap unseen. With the 64-bit maximum as
        // max, 1844674407370955161 followed by 5 passes, since (max - 5) / 10 is that same number;
        // followed by 6 it fails, the limit being one lower.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool parse_seed(const std::string& value, std::optional<std::uint64_t>& seed, std::string& error) {
    // On failure seed ends up empty, whatever it held before.
    seed = parse_unsigned(value, std::numeric_limits<std::uint64_t>::max());
    if (!seed) error = "--seed takes a whole number from 0 to 18446744073709551615, not '" + value + "'";
    return seed.has_value();
}

}  // namespace vornikalo::platform

// The programs' command lines: the shared parser on a small table of its
// own, and whole runs of vornikalo and vornikalo-capture given good and bad
// command lines. Bad ones must stop before anything is shown: run with no
// display, a bad command line writes no notice (standard output stays
// empty) and exactly one line on standard error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "host/command_line.h"
#include "support/run_program.h"

namespace vornikalo {
namespace {

using namespace testing;
using platform::Option;
using platform::Request;

// Held as strings so that the expected output can be joined with + in the case tables.
const std::string VORNIKALO = VORNIKALO_PROGRAM;
const std::string VERSION = VORNIKALO_VERSION;

// ---- The parser ------------------------------------------------------------------

struct Settings {
    // Optional, so that a seed of 0 can be told from no seed at all. The other defaults are what a
    // run without options must leave behind.
    std::optional<std::uint64_t> seed;
    bool flag = false;
    std::string path;
    std::size_t choice = 0;
};

// The parser's rows, each with a long name, a short name, the name of its value, a description and
// an example, then the function that stores the value. An empty value name marks an option that
// takes none. A storing function returns false to refuse a value and leaves the reason in error.
// The rows are static because callers get a reference to them.
const std::vector<Option<Settings>>& table() {
    static const std::vector<Option<Settings>> rows{
        {{"--seed", "", "S", "a seed", "--seed 1"},
         [](Settings& s, const std::string& v, std::string& error) { return platform::parse_seed(v, s.seed, error); }},
        {{"--flag", "-f", "", "a flag", "--flag"},
         [](Settings& s, const std::string&, std::string&) {
             s.flag = true;
             return true;
         }},
        {{"--path", "", "FILE", "a path", "--path x"},
         [](Settings& s, const std::string& v, std::string&) {
             s.path = v;
             return true;
         }},
        {{"--mode", "", "auto|on|off", "a choice", "--mode on"},
         [](Settings& s, const std::string& v, std::string& error) {
             // The result is the position in the list, so auto is 0, on is 1 and off is 2. A word
             // outside the list gives no index, and the setting keeps its default.
             const auto index = platform::parse_choice("--mode", "auto|on|off", v, error);
             if (index) s.choice = *index;
             return index.has_value();
         }},
    };
    return rows;
}

// The request is empty when the command line is refused, and error then says why. Settings read
// before the refusal may already be filled in.
struct Parsed {
    std::optional<Request> request;
    Settings settings;
    std::string error;
};

// Takes the arguments by value because argv points into these very strings. The program's name
// therefore goes in before any pointer is taken: inserting it later could move the strings and
// leave the pointers dangling.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    p.request = platform::parse_command_line(static_cast<int>(argv.size()), argv.data(), table(), p.settings, p.error);
    return p;
}

TEST(CommandLineParserTest, ReadsEveryFormOfAnOption) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Request request;
        std::uint64_t seed;
        bool flag;
        std::string path;
        std::size_t choice;
    };
    // Each case lists every setting, not just the one its option changes, so an option that writes
    // to the wrong field is noticed. The walk goes from left to right: what stands before a help
    // request is still stored, as with seed 3 before -h, and what follows it is not read. An
    // option that needs a value takes the next argument whatever it looks like, even "--" or
    // "-hf".
    const Case cases[] = {
        {"nothing", {}, Request::run, 0, false, "", 0},
        {"a value after the option", {"--seed", "7"}, Request::run, 7, false, "", 0},
        {"a value after '='", {"--seed=7"}, Request::run, 7, false, "", 0},
        {"a short name", {"-f"}, Request::run, 0, true, "", 0},
        {"a value that starts with a dash", {"--path", "-"}, Request::run, 0, false, "-", 0},
        {"'=' inside the value", {"--path=a=b"}, Request::run, 0, false, "a=b", 0},
        {"an empty value after '='", {"--path="}, Request::run, 0, false, "", 0},
        {"the last of a repeated option", {"--seed", "1", "--seed", "2"}, Request::run, 2, false, "", 0},
        {"a choice", {"--mode", "off"}, Request::run, 0, false, "", 2},
        {"help", {"--seed", "3", "-h"}, Request::help, 3, false, "", 0},
        {"help wins over the version", {"--version", "--help"}, Request::help, 0, false, "", 0},
        {"help ends the walk: nothing after it is read", {"--help", "--bogus", "--seed", "x"}, Request::help, 0,
         false, "", 0},
        {"short flags together", {"-ff"}, Request::run, 0, true, "", 0},
        {"help among short flags together", {"-fh"}, Request::help, 0, true, "", 0},
        {"'--' ends the options", {"--seed", "4", "--"}, Request::run, 4, false, "", 0},
        {"a value that looks like flags together", {"--path", "-hf"}, Request::run, 0, false, "-hf", 0},
        {"a value that is '--'", {"--path", "--"}, Request::run, 0, false, "--", 0},
        {"the version", {"--version"}, Request::version, 0, false, "", 0},
        {"the manual page", {"--manual-page"}, Request::manual_page, 0, false, "", 0},
        {"the completion", {"--bash-completion"}, Request::bash_completion, 0, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.args);
        // Has to end the test on failure, since the next line dereferences the request.
        ASSERT_TRUE(p.request) << p.error;
        EXPECT_EQ(*p.request, c.request);
        // An absent seed counts as 0 here, so cases without --seed can list 0.
        EXPECT_EQ(p.settings.seed.value_or(0), c.seed);
        EXPECT_EQ(p.settings.flag, c.flag);
        EXPECT_EQ(p.settings.path, c.path);
        EXPECT_EQ(p.settings.choice, c.choice);
    }
}

TEST(CommandLineParserTest, RefusesABadCommandLineWithOneMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The first fault from the left decides, so --bogus before --help is an error although --help
    // before --bogus is not. Names must match in full and in case: neither --see nor --Seed stands
    // for --seed. A long name is quoted without its value, but a group of short flags is quoted
    // whole, so -fx is reported rather than x.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-f=1"}, "unknown option '-f=1'"},
        {{"seed"}, "unexpected argument 'seed'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--flag", "--", "--seed"}, "unexpected argument '--seed'"},
        {{"--", "file"}, "unexpected argument 'file'"},
        {{"-fx"}, "unknown option '-fx'"},
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
        {{"--Seed", "1"}, "unknown option '--Seed'"},
        {{"--see", "1"}, "unknown option '--see'"},
        {{"--seed"}, "--seed needs a value (S)"},
        {{"--flag", "--path"}, "--path needs a value (FILE)"},
        {{"--flag=yes"}, "--flag takes no value, not 'yes'"},
        {{"--seed", "x"}, "--seed takes a whole number from 0 to 18446744073709551615, not 'x'"},
        {{"--seed="}, "--seed takes a whole number from 0 to 18446744073709551615, not ''"},
        {{"--mode", "On"}, "--mode takes auto, on or off, not 'On'"},
        {{"--manual-page=1"}, "unknown option '--manual-page'"},
    };
    for (const Case& c : cases) {
        // Names the case by its first argument, so no case may have an empty list.
        SCOPED_TRACE(c.args.front());
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.request);
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(CommandLineParserTest, HelpShowsEveryOptionWithItsExample) {
    const platform::ProgramText program{"program", "1", "does things", "It does things.", {"program -f"},
                                        "", "0: done.", "other(1)", {}};
    const std::string help = platform::help_text(program, platform::option_texts(table()));
    // The line breaks at both ends make each heading match a whole line, so a mention of the
    // option inside a description does not count.
    for (const char* head : {"\n  --seed S\n", "\n  -f, --flag\n", "\n  --path FILE\n", "\n  --mode auto|on|off\n",
                             "\n  -h, --help\n", "\n  --version\n"})
        EXPECT_NE(help.find(head), std::string::npos) << head << " not in:\n" << help;
    // The table gives just the option, such as "--seed 1"; the program's name in front of it must
    // come from the help text.
    for (const char* example : {"e.g. program --seed 1\n", "e.g. program --flag\n", "e.g. program --mode on\n",
                                "e.g. program --help\n", "e.g. program --version\n"})
        EXPECT_NE(help.find(example), std::string::npos) << example << " not in:\n" << help;
    // --manual-page is accepted on the command line, as the parser's cases show, but is kept out
    // of the help.
    EXPECT_EQ(help.find("--manual-page"), std::string::npos) << "the hidden options are shown";
    // Walks the text from one line break to the next. The difference leaves out the break itself,
    // so a line of exactly 78 characters passes.
    for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 78u) << "a line wider than 78 columns: " << help.substr(start, end - start);
}

// ---- Whole runs --------------------------------------------------------------------

// No display for any run here: a bad command line must stop before the
// program would look for one.
class CommandLineRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removed from the test process itself and not put back, so later tests in the same
        // process are without them too.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(name);
    }
};

// Requests that are answered in text must succeed with exit code 0 and nothing on standard error,
// for both programs.
TEST_F(CommandLineRunTest, HelpAndVersionAnswerAndStop) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string out_starts;
    };
    const Case cases[] = {
        {VORNIKALO, {"--help"}, "usage: vornikalo [options]\n"},
        {VORNIKALO, {"-h"}, "usage: vornikalo [options]\n"},
        {VORNIKALO, {"--seed", "3", "--help"}, "usage: vornikalo [options]\n"},
        {VORNIKALO, {"--help", "--bogus"}, "usage: vornikalo [options]\n"},
        {VORNIKALO, {"-hf"}, "usage: vornikalo [options]\n"},
        {CAPTURE, {"--help", "stray", "--seed", "x"}, "usage: vornikalo-capture [options]\n"},
        {VORNIKALO, {"--version"}, "vornikalo " + VERSION + "\n"},
        {CAPTURE, {"--help"}, "usage: vornikalo-capture [options]\n"},
        {CAPTURE, {"--version"}, "vornikalo-capture " + VERSION + "\n"},
        {VORNIKALO, {"--manual-page"}, ".\\\" Made by vornikalo --manual-page"},
        {VORNIKALO, {"--bash-completion"}, "# bash completion for vornikalo,"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Every case has at least one argument, so args[1] exists.
        SCOPED_TRACE(args.front() + " " + args[1]);
        const ProgramResult r = run_program(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // rfind with position 0 can match only at the very start, which makes this a test of the
        // prefix. The rest of a long text is left open.
        EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out.substr(0, 200);
        // The version is short enough to compare whole, which also rules out output after it.
        if (c.args.back() == "--version") {
            EXPECT_EQ(r.out, c.out_starts);
        }
    }
}

TEST_F(CommandLineRunTest, TheHelpOfVornikaloShowsEveryOptionWithAnExample) {
    const ProgramResult r = run_program({VORNIKALO, "--help"});
    ASSERT_EQ(r.exit_code, 0);
    for (const char* head : {"--seed S", "-f, --fullscreen", "--scale N", "--pixel-perfect",
                             "--renderer auto|surface|gpu", "--terminal", "--graphics auto|symbols|sixel|kitty|iterm",
                             "--colors auto|none|8|16|256|full", "--loop", "--window-id ID", "--root",
                             "--assets PATH", "-h, --help", "--version"}) {
        const std::size_t at = r.out.find(std::string("\n  ") + head + "\n");
        ASSERT_NE(at, std::string::npos) << head << " not in:\n" << r.out;
        // The next option's heading ends this one's section. The search starts one character on,
        // because the heading just found begins with the same pattern.
        const std::size_t next = r.out.find("\n  -", at + 1);
        // Looking within the section keeps a neighbour's example from counting for this option.
        // For the last option next is npos, and substr then runs to the end of the text.
        EXPECT_NE(r.out.substr(at, next - at).find("e.g. vornikalo "), std::string::npos) << head << " has no example";
    }
}

TEST_F(CommandLineRunTest, ABadCommandLineStopsWithOneLineAndShowsNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the whole of standard error, after "vornikalo: "
    };
    // These end in a space so that a case needs to add only the quoted value.
    const std::string seed_range = "--seed takes a whole number from 0 to 18446744073709551615, not ";
    const std::string scale_range = "--scale takes a whole number from 1 to 16, not ";
    const std::string window_id = "--window-id takes a window's id in hex (0x...) or decimal, not ";
    // Numbers are tried just outside their ranges: 18446744073709551616 is 2^64, one more than a
    // seed can be, and 4294967296 and 0x100000000 are both 2^32, one more than a window id can be.
    // Zero is refused as a window id in decimal and in hex. A number with anything left over after
    // it, such as 2x, is refused as a whole.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"bogus"}, "unexpected argument 'bogus'"},
        {{"--", "bogus"}, "unexpected argument 'bogus'"},
        {{"-fx"}, "unknown option '-fx'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--fullscreen", "--bogus", "--help"}, "unknown option '--bogus'"},
        {{"--seed"}, "--seed needs a value (S)"},
        {{"--terminal", "--scale"}, "--scale needs a value (N)"},
        {{"--assets"}, "--assets needs a value (PATH)"},
        {{"--seed", "abc"}, seed_range + "'abc'"},
        {{"--seed", "-1"}, seed_range + "'-1'"},
        {{"--seed", "18446744073709551616"}, seed_range + "'18446744073709551616'"},
        {{"--seed="}, seed_range + "''"},
        {{"--scale", "0"}, scale_range + "'0'"},
        {{"--scale", "17"}, scale_range + "'17'"},
        {{"--scale", "2x"}, scale_range + "'2x'"},
        {{"--renderer", "vulkan"}, "--renderer takes auto, surface or gpu, not 'vulkan'"},
        {{"--graphics", "ascii"}, "--graphics takes auto, symbols, sixel, kitty or iterm, not 'ascii'"},
        {{"--colors", "7"}, "--colors takes auto, none, 8, 16, 256 or full, not '7'"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value, not 'yes'"},
        {{"--assets", ""}, "--assets takes the path of an asset file, not an empty name"},
        {{"--window-id"}, "--window-id needs a value (ID)"},
        {{"--window-id", "0"}, window_id + "'0'"},
        {{"--window-id", "0x0"}, window_id + "'0x0'"},
        {{"--window-id", "0x"}, window_id + "'0x'"},
        {{"--window-id", "0x12g4"}, window_id + "'0x12g4'"},
        {{"--window-id", "-5"}, window_id + "'-5'"},
        {{"--window-id", "4294967296"}, window_id + "'4294967296'"},
        {{"--window-id", "0x100000000"}, window_id + "'0x100000000'"},
        {{"--root=yes"}, "--root takes no value, not 'yes'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{VORNIKALO};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        const ProgramResult r = run_program(args);
        // Checked first, since a program that accepted the line might run on instead of stopping.
        EXPECT_FALSE(r.timed_out);
        // 2 is the code for a refused command line. The tests below expect 1 when the line is
        // accepted and the run fails later for want of a screen.
        EXPECT_EQ(r.exit_code, 2);
        // Compared whole, so a second line or a warning before the message fails too.
        EXPECT_EQ(r.err, "vornikalo: " + c.message + " (see --help)\n");
        EXPECT_EQ(r.out, "") << "the notice was shown";
    }
}

TEST_F(CommandLineRunTest, TheEndsOfEveryRangeAreTaken) {
    // Good values get past the command line: with no display and no
    // terminal the run stops where it looks for a screen (exit code 1),
    // after the notice. A machine whose console SDL may draw on would show
    // the window instead.
    for (const char* card : {"/dev/dri/card0", "/dev/dri/card1"})
        if (::access(card, R_OK | W_OK) == 0) GTEST_SKIP() << "this machine may show the window on its console";
    // The first four take the lowest and highest seed and scale. The last combines many options,
    // so that both ways of giving a value and a short flag are read in one line.
    for (const std::vector<std::string>& good :
         {std::vector<std::string>{"--seed", "0"}, {"--seed", "18446744073709551615"}, {"--scale", "1"},
          {"--scale", "16"}, {"--seed=5", "-f", "--pixel-perfect", "--renderer=gpu", "--graphics", "kitty",
                              "--colors", "full", "--assets", VORNIKALO_ASSET_FILE}}) {
        std::vector<std::string> args{VORNIKALO};
        args.insert(args.end(), good.begin(), good.end());
        // Uses the second argument as well, so each list needs at least two.
        SCOPED_TRACE(good.front() + " " + good[1]);
        const ProgramResult r = run_program(args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("no display is available"), std::string::npos) << r.err;
    }
}

TEST_F(CommandLineRunTest, TheEndsOfTheWindowIdsRangeAreTakenAndTheHackWritesNoNotice) {
    // Without a display the hack stops where it opens the display: one
    // line, exit code 1, and nothing on standard output.
    for (const char* id : {"1", "4294967295", "0x1", "0xffffffff", "0XAbC"}) {
        // 4294967295 and 0xffffffff are the same number, the highest id, in the two notations. The
        // last shows that the hex prefix and digits may be in either case.
        SCOPED_TRACE(id);
        const ProgramResult r = run_program({VORNIKALO, "--window-id", id, "--assets", VORNIKALO_ASSET_FILE});
        // 1 rather than 2 shows that the id was accepted and the run got as far as the display.
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("vornikalo: cannot draw into the screensaver's window"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CommandLineRunTest, TerminalWithoutATerminalSaysSo) {
    // Standard output is collected in the result here, so it is not a terminal and --terminal
    // cannot be met. The asset file is named because a missing one would end the run with code 2
    // instead.
    const ProgramResult r = run_program({VORNIKALO, "--terminal", "--assets", VORNIKALO_ASSET_FILE});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("vornikalo: --terminal was given, but standard output is not a terminal that can draw "
                         "the picture."),
              std::string::npos)
        << r.err;
    // The seed is worth naming only for a run that was played, so a start that fails must not
    // mention it.
    EXPECT_EQ(r.err.find("seed was"), std::string::npos) << "a run that never played named its seed";
}

TEST_F(CommandLineRunTest, AMissingAssetFileNamedByAssetsStopsBeforeTheScreen) {
    const ProgramResult r = run_program({VORNIKALO, "--assets", "/nonexistent/zizido.1"});
    // There is no display here either, so code 2 instead of 1 shows that the asset file is looked
    // for before the screen. The message must give the full path that was tried, with the system's
    // reason after it.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("cannot open the asset file zizido.1; looked in:\n  /nonexistent/zizido.1: No such file"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace vornikalo

// The command line that hands ffmpeg.exe its arguments on Windows: each
// argument must come back as it was when the program reads its command line
// (CommandLineToArgvW's rules, which ffmpeg and the C runtime follow). On
// Windows each line is also read back by CommandLineToArgvW itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/helper_programs.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

struct QuotingCase {
    std::vector<std::string> arguments;
    std::string line;
};

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    const QuotingCase cases[] = {
        {{"ffmpeg", "-y", "-f", "nut"}, R"(ffmpeg -y -f nut)"},
        // A space or a tab: in quotes.
        {{"ffmpeg", "comment=vornikalo-capture --seed 1"}, R"(ffmpeg "comment=vornikalo-capture --seed 1")"},
        {{"a\tb"}, "\"a\tb\""},
        // Empty: a pair of quotes, else it would vanish.
        {{"ffmpeg", "", "x"}, R"(ffmpeg "" x)"},
        // Backslashes alone are literal, quoted or not.
        {{R"(file:C:\out\clip.mp4.partial)"}, R"(file:C:\out\clip.mp4.partial)"},
        {{R"(file:C:\my videos\clip.mp4)"}, R"("file:C:\my videos\clip.mp4")"},
        // Backslashes before the closing quote are doubled, or they would escape it.
        {{R"(C:\my folder\)"}, R"("C:\my folder\\")"},
        // A quote is escaped, and the backslashes before it doubled.
        {{R"(say "hi")"}, R"("say \"hi\"")"},
        {{R"(a\"b)"}, R"("a\\\"b")"},
        {{R"(\\server\share name)"}, R"("\\server\share name")"},
    };
    for (const QuotingCase& c : cases) {
        EXPECT_EQ(capture::windows_command_line(c.arguments), c.line) << c.line;
#ifdef _WIN32
        // The program's side: the same arguments back, after the program's
        // name (which is read by simpler rules of its own).
        const std::string line = "ffmpeg " + capture::windows_command_line(c.arguments);
        std::wstring wide(line.begin(), line.end());
        int count = 0;
        LPWSTR* read = CommandLineToArgvW(wide.c_str(), &count);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(static_cast<std::size_t>(count), c.arguments.size() + 1) << line;
        for (int i = 1; i < count; ++i) {
            const std::wstring argument(read[i]);
            EXPECT_EQ(std::string(argument.begin(), argument.end()), c.arguments[i - 1]) << line;
        }
        LocalFree(read);
#endif
    }
}

}  // namespace

// A stand-in for ffmpeg.exe in the Windows tests: it writes the arguments
// it was given, as its command line reads by the rules ffmpeg follows
// (CommandLineToArgvW), one a line in UTF-8 into the file that
// VORNIKALO_STAND_IN_LOG names; reads its standard input to the end; and
// writes the byte count of what it read into the file its last argument
// names after "file:", as ffmpeg would make the video there. Exit code:
// VORNIKALO_STAND_IN_EXIT, else 0. Built as ffprobe.exe too: as that, it
// reads the file its last argument names after "file:" and, where that is
// what the stand-in ffmpeg made, prints VORNIKALO_STAND_IN_FRAMES as the
// count of frames read.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

// ffprobe's part: the count of frames in the file that ffmpeg made.
int probe(const std::wstring& last) {
    if (last.rfind(L"file:", 0) != 0) return 4;
    std::FILE* in = _wfopen(last.substr(5).c_str(), L"rb");
    if (in == nullptr) return 5;
    char made[100] = {};
    const std::size_t got = std::fread(made, 1, sizeof made - 1, in);
    std::fclose(in);
    if (got == 0 || std::string(made).find("bytes of NUT stream") == std::string::npos) return 6;
    const wchar_t* frames = _wgetenv(L"VORNIKALO_STAND_IN_FRAMES");
    std::printf("%ls\n", frames != nullptr ? frames : L"0");
    return 0;
}

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) return 3;
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    if (std::wstring(own).find(L"ffprobe") != std::wstring::npos) return probe(arguments[count - 1]);
    if (const wchar_t* log_path = _wgetenv(L"VORNIKALO_STAND_IN_LOG")) {
        if (std::FILE* log = _wfopen(log_path, L"wb")) {
            for (int i = 1; i < count; ++i) std::fprintf(log, "%s\n", utf8(arguments[i]).c_str());
            std::fclose(log);
        }
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    unsigned long long total = 0;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) total += got;
    const std::wstring last = arguments[count - 1];
    if (last.rfind(L"file:", 0) == 0) {
        if (std::FILE* out = _wfopen(last.substr(5).c_str(), L"wb")) {
            std::fprintf(out, "%llu bytes of NUT stream\n", total);
            std::fclose(out);
        }
    }
    const wchar_t* exit_code = _wgetenv(L"VORNIKALO_STAND_IN_EXIT");
    return exit_code != nullptr ? _wtoi(exit_code) : 0;
}

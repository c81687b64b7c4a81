#include "desktop/system_console.h"
#include "desktop/windows_screensaver.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vornikalo::platform {

namespace {

std::atomic<bool> stop_seen{false};
std::atomic<bool> end_at_once_on_event{false};

// How long a closed console's handler holds the program, so that the demo
// ends as after a key (its last frames take a fraction of this); Windows
// ends the program itself once the handler returns.
constexpr DWORD CLOSE_GRACE_MS = 2000;

// Runs on a thread of its own, which Windows starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
    if (end_at_once_on_event) _exit(0);
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The second one goes to the default handler, which ends the program.
            return stop_seen.exchange(true) ? FALSE : TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stop_seen = true;
            Sleep(CLOSE_GRACE_MS);
            return FALSE;
        default: return FALSE;
    }
}

bool leads_somewhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void watch_stop_requests(bool end_at_once) {
    end_at_once_on_event = end_at_once;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool stop_requested() { return stop_seen; }

void attach_parent_console() {
    const bool output = leads_somewhere(STD_OUTPUT_HANDLE);
    const bool error = leads_somewhere(STD_ERROR_HANDLE);
    if ((output && error) || AttachConsole(ATTACH_PARENT_PROCESS) == 0) return;
    if (!output) std::freopen("CONOUT$", "w", stdout);
    if (!error) std::freopen("CONOUT$", "w", stderr);
}

bool started_as_screensaver() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return false;
    // Only the suffix is looked at, and it is ASCII.
    std::string narrow;
    for (DWORD i = 0; i < length; ++i) narrow += path[i] < 0x80 ? static_cast<char>(path[i]) : '?';
    return is_screensaver_file_name(narrow);
}

int tell_nothing_to_set(std::uint64_t owner) {
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner));
    MessageBoxW(IsWindow(window) != 0 ? window : nullptr,
                L"Vornikalo has nothing to set: the screensaver plays the demo again and again.", L"Vornikalo",
                MB_OK | MB_ICONINFORMATION);
    return 0;
}

}  // namespace vornikalo::platform

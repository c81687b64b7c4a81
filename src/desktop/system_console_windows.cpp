#include "desktop/system_console.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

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

}  // namespace vornikalo::platform

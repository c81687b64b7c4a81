// A stand-in for the Screen Saver settings' preview window: it makes a
// window, starts the screensaver with FORM ("/p %lu" or "/p:%lu", the
// window's handle filled in) and checks that the screensaver's child window
// appears in it and that the screensaver keeps running, then destroys the
// window and checks that the screensaver ends with exit code 0 within a few
// seconds. Prints what it found; exit code 0 when all held.
// usage: preview_parent SCREENSAVER FORM
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Handles the window's messages for MS milliseconds, or until done() holds.
template <typename Done>
bool pump_until(DWORD ms, Done done) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (GetTickCount64() < until) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) return true;
        Sleep(20);
    }
    return false;
}

int fail(const char* what) {
    std::printf("preview: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: preview_parent SCREENSAVER FORM");
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"PreviewParent";
    RegisterClassW(&window_class);
    const HWND parent = CreateWindowExW(0, L"PreviewParent", L"Preview parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                        200, 160, nullptr, nullptr, window_class.hInstance, nullptr);
    if (parent == nullptr) return fail("cannot make the parent window");
    const auto handle = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent));
    char switches[64];
    std::snprintf(switches, sizeof switches, argv[2], handle);
    std::string command = std::string("\"") + argv[1] + "\" " + switches;
    std::printf("preview: the parent window %lu, running %s\n", handle, command.c_str());

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) == 0)
        return fail("cannot start the screensaver");
    CloseHandle(process.hThread);
    const auto ended = [&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; };
    const auto child = [&] { return FindWindowExW(parent, nullptr, L"VornikaloPreview", nullptr) != nullptr; };
    if (!pump_until(30000, [&] { return child() || ended(); }) || ended())
        return fail("no child window of the screensaver's in the parent within 30 s");
    RECT parent_area{}, child_area{};
    GetClientRect(parent, &parent_area);
    GetClientRect(FindWindowExW(parent, nullptr, L"VornikaloPreview", nullptr), &child_area);
    if (child_area.right != parent_area.right || child_area.bottom != parent_area.bottom)
        return fail("the child window is not the parent's size");
    // Drawing for a while.
    pump_until(3000, ended);
    if (ended()) return fail("the screensaver ended while its parent was there");
    std::printf("preview: a child window of the parent's size, the screensaver still running after 3 s\n");

    DestroyWindow(parent);
    const ULONGLONG asked = GetTickCount64();
    if (!pump_until(10000, ended)) {
        TerminateProcess(process.hProcess, 99);
        return fail("the screensaver did not end within 10 s of its parent's going");
    }
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("preview: the parent destroyed, the screensaver ended in %llu ms with exit code %lu\n",
                static_cast<unsigned long long>(GetTickCount64() - asked), static_cast<unsigned long>(code));
    return code == 0 ? 0 : 1;
}

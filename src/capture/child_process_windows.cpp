/*
 * Runs a program through CreateProcess with its standard input fed from a pipe, its output going
 * to NUL and its errors to a copy of the caller's file handle. start_child hands over the process
 * handle and the pipe's write end in the ChildProcess, and wait_for_child closes that handle. A
 * caller whose program reads to end of input must close the stream before waiting. kill_child
 * needs just the process number and leaves the ChildProcess as it is.
 */
#include "capture/child_process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

namespace capture {

namespace {

// The program's file on PATH, and only there: not the working directory
// or the tool's own folder, which CreateProcess would try first.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    // "ffmpeg" becomes "ffmpeg.exe", while "ffmpeg.EXE" stays as it is, since the comparison
    // ignores case.
    const std::string file = name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0
                                 ? name
                                 : name + ".exe";
    char found[MAX_PATH * 4];
    const DWORD length = SearchPathA(path, file.c_str(), nullptr, sizeof found, found, nullptr);
    // When the buffer is too small SearchPathA returns the size it needs, so a length not below
    // the buffer's size counts as not found.
    return length > 0 && length < sizeof found ? std::string(found, length) : std::string{};
}

HANDLE inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS) == 0)
        return nullptr;
    return copy;
}

}  // namespace

int start_child(const std::vector<std::string>& arguments, std::FILE* messages, ChildProcess& child) {
    const std::string program = find_on_path(arguments.at(0));
    if (program.empty()) return ENOENT;
    std::string command_line = windows_command_line(arguments);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, &inherited, 0) == 0) return EMFILE;
    // CreatePipe made both ends inheritable. With a copy of the write end in the child, closing
    // child.input would not bring it end of input.
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_device = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                     OPEN_EXISTING, 0, nullptr);
    // An inheritable copy is made because the file's own handle may not be inheritable; it can
    // also be closed below without closing messages.
    HANDLE error_file = inheritable_copy(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(messages))));

    // Only these three handles go to the child, not every inheritable one
    // the C runtime has open (the recording's own files among them).
    HANDLE handles[] = {read_end, null_device, error_file};
    SIZE_T size = 0;
    // This first call is expected to fail: it only reports the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attribute_memory(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_memory.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &size) != 0 &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                                  sizeof handles, nullptr, nullptr) != 0;

    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = read_end;
    startup.StartupInfo.hStdOutput = null_device;
    startup.StartupInfo.hStdError = error_file;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION process{};
    const bool started =
        null_device != INVALID_HANDLE_VALUE && error_file != nullptr &&
        CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       listed ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr, &startup.StartupInfo,
                       &process) != 0;
    if (listed) DeleteProcThreadAttributeList(attributes);
    // The child has its own handles by now. Were the read end kept open here, a write after the
    // child's death could block instead of failing.
    CloseHandle(read_end);
    if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
    if (error_file != nullptr) CloseHandle(error_file);
    if (!started) {
        CloseHandle(write_end);
        return EACCES;
    }
    CloseHandle(process.hThread);
    child.pid = static_cast<pid_t>(process.dwProcessId);
    // While this handle is open Windows does not give the process number to another process, so
    // child.pid stays valid for kill_child.
    child.handle = reinterpret_cast<std::intptr_t>(process.hProcess);
    // Once this succeeds the descriptor owns write_end, so a failure below closes one or the
    // other, not both.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(write_end), _O_BINARY);
    child.input = fd >= 0 ? ::_fdopen(fd, "wb") : nullptr;
    if (child.input == nullptr) {
        if (fd >= 0) ::_close(fd);
        else CloseHandle(write_end);
        kill_child(child.pid);
        wait_for_child(child);
        return EMFILE;
    }
    return 0;
}

std::optional<int> wait_for_child(ChildProcess& child) {
    const HANDLE process = reinterpret_cast<HANDLE>(child.handle);
    // Cleared before the wait, so a second call finds no handle and returns nullopt.
    child.pid = -1;
    child.handle = 0;
    if (process == nullptr) return std::nullopt;
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process, &code) != 0;
    CloseHandle(process);
    // A process ended from outside has the code it was given; those of
    // NTSTATUS errors (a crash) are not exit codes.
    if (!ended || (code & 0xC0000000u) == 0xC0000000u) return std::nullopt;
    return static_cast<int>(code);
}

void kill_child(pid_t pid) noexcept {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
}

}  // namespace capture

// helper_programs.h on Windows: a helper is started by CreateProcessA from
// a folder on PATH alone, with a command line quoted by the rules it reads
// it with (windows_command_line), and inherits only its three standard
// handles. Windows has no /proc/self/fd: the files a helper works on are
// the temporary files of make_unnamed_file(), of new names no one else can
// have chosen, and it is given those names.
#include "capture/helper_programs.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "capture/output_file.h"
#include "host/safe_files.h"
#include "host/system_files.h"

namespace capture {

namespace {

// What helper_file_path() hands out, replaced by start_helper() with the
// file's name.
constexpr char FILE_MARK = '\x01';

// The program's file on PATH, and only there: not the working directory
// or the tool's own folder, which CreateProcess would try first.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    const std::string file = name + ".exe";
    char found[MAX_PATH * 4];
    const DWORD length = SearchPathA(path, file.c_str(), nullptr, sizeof found, found, nullptr);
    return length > 0 && length < sizeof found ? std::string(found, length) : std::string{};
}

// An inheritable handle of fd's file; for -1, of NUL.
HANDLE inheritable_handle(int fd, bool reading) {
    if (fd < 0) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return CreateFileA("NUL", reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherited, OPEN_EXISTING, 0, nullptr);
    }
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), GetCurrentProcess(),
                        &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) == 0)
        return INVALID_HANDLE_VALUE;
    return copy;
}

// The helpers started and not yet waited for, with their process handles.
constexpr int MAX_HELPERS = 4;
struct Helper {
    std::atomic<pid_t> pid{0};
    HANDLE process = nullptr;
};
Helper helpers[MAX_HELPERS];

// Each argument with the marks of helper_file_path() replaced by the
// files' names; false when a file has none.
bool with_file_names(std::vector<std::string>& arguments, const std::vector<int>& files) {
    for (std::string& argument : arguments) {
        for (std::size_t mark; (mark = argument.find(FILE_MARK)) != std::string::npos;) {
            const std::size_t end = argument.find(FILE_MARK, mark + 1);
            const std::size_t index = std::strtoul(argument.c_str() + mark + 1, nullptr, 10);
            if (end == std::string::npos || index >= files.size()) return false;
            const std::string name = vornikalo::platform::unnamed_file_path(files[index]);
            if (name.empty()) return false;
            argument.replace(mark, end + 1 - mark, name);
        }
    }
    return true;
}

}  // namespace

bool program_installed(const std::string& name) { return !find_on_path(name).empty(); }

std::string helper_file_path(int index) { return FILE_MARK + std::to_string(index) + FILE_MARK; }

pid_t start_helper(const std::vector<std::string>& arguments, const HelperFiles& files, int& spawn_error) {
    const std::string program = find_on_path(arguments.at(0));
    if (program.empty()) {
        spawn_error = ENOENT;
        return -1;
    }
    std::vector<std::string> named = arguments;
    if (!with_file_names(named, files.files)) {
        spawn_error = EBADF;
        return -1;
    }
    std::string command_line = windows_command_line(named);

    HANDLE handles[] = {inheritable_handle(files.input, true), inheritable_handle(files.output, false),
                        inheritable_handle(files.messages, false)};
    const auto close_handles = [&] {
        for (HANDLE h : handles)
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    };
    for (HANDLE h : handles) {
        if (h == INVALID_HANDLE_VALUE) {
            close_handles();
            spawn_error = EMFILE;
            return -1;
        }
    }
    // Only these three handles go to the helper, not every inheritable one
    // the C runtime has open.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attribute_memory(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_memory.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &size) != 0 &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                                  sizeof handles, nullptr, nullptr) != 0;
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[2];
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        listed ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                                        &startup.StartupInfo, &process) != 0;
    if (listed) DeleteProcThreadAttributeList(attributes);
    close_handles();
    if (!started) {
        spawn_error = EACCES;
        return -1;
    }
    CloseHandle(process.hThread);
    const pid_t pid = static_cast<pid_t>(process.dwProcessId);
    for (Helper& helper : helpers) {
        pid_t empty = 0;
        if (helper.pid.compare_exchange_strong(empty, pid)) {
            helper.process = process.hProcess;
            watch_child(pid);
            return pid;
        }
    }
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    spawn_error = EAGAIN;
    return -1;
}

bool wait_for_helper(pid_t pid, int& exit_code) {
    exit_code = -1;
    for (Helper& helper : helpers) {
        if (helper.pid.load() != pid) continue;
        DWORD code = 0;
        const bool ended = WaitForSingleObject(helper.process, INFINITE) == WAIT_OBJECT_0 &&
                           GetExitCodeProcess(helper.process, &code) != 0;
        CloseHandle(helper.process);
        helper.process = nullptr;
        forget_child(pid);
        helper.pid.store(0);
        // The codes of NTSTATUS errors (a crash, a process ended from
        // outside) are not exit codes.
        if (ended && (code & 0xC0000000u) != 0xC0000000u) exit_code = static_cast<int>(code);
        break;
    }
    return exit_code == 0;
}

void stop_helper(pid_t pid) {
    for (Helper& helper : helpers)
        if (helper.pid.load() == pid) TerminateProcess(helper.process, 1);
    int exit_code = 0;
    wait_for_helper(pid, exit_code);
}

bool make_helper_pipe(int (&ends)[2]) { return ::_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) == 0; }

int copy_of_standard_output() { return ::_dup(::_fileno(stdout)); }

std::FILE* make_message_file() { return vornikalo::platform::open_scratch_file(); }

}  // namespace capture

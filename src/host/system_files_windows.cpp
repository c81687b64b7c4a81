/*
 * Does the same work through the C runtime where that is enough, and through Win32 calls where
 * sharing, replacing or console modes matter. Win32 calls report through GetLastError, so their
 * failures are turned into errno values before returning. Files opened as handles or descriptors
 * become C streams through stream_of, which takes over the descriptor.
 */
#include "host/system_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <direct.h>
#include <vector>

namespace vornikalo::platform {

namespace {

// A stream on the open file fd, which is closed when none can be made;
// nullptr for fd -1.
std::FILE* stream_of(int fd, const char* mode) {
    // Lets a caller pass on the result of an open unchecked; errno stays as that open set it.
    if (fd < 0) return nullptr;
    std::FILE* file = ::_fdopen(fd, mode);
    if (file == nullptr) ::_close(fd);
    return file;
}

}  // namespace

// Paths are in the ANSI code page throughout, as the C runtime hands the
// command line to main.
std::string program_directory() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path too long for the buffer is cut and the length returned equals the buffer's size,
        // so only a smaller length is a whole path. Otherwise the buffer doubles, from 260 to 520
        // and on, and the call is made again.
        if (length < buffer.size()) {
            std::string path(buffer.data(), length);
            const std::size_t slash = path.find_last_of("\\/");
            return slash == std::string::npos ? std::string{} : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string working_directory() {
    std::vector<char> buffer(MAX_PATH * 4);
    return ::_getcwd(buffer.data(), static_cast<int>(buffer.size())) != nullptr ? std::string(buffer.data())
                                                                               : std::string{};
}

int open_bytes_for_reading(const std::string& path) {
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int open_bytes_for_writing(const std::string& path, bool append) {
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : _O_TRUNC),
                   _S_IREAD | _S_IWRITE);
}

void use_binary_standard_streams() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool is_terminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

int terminal_columns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (GetConsoleScreenBufferInfo(console, &info) == 0) return 0;
    // Both edges are columns inside the window, hence the 1: Left 0 and Right 119 make 120. The
    // window is measured, not the screen buffer, which may be wider.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool use_terminal_sequences(std::FILE* stream) {
    const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    // Fails when the stream is a file or a pipe, so no escape sequences go there.
    if (GetConsoleMode(console, &mode) == 0) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    // The bit is added to the mode just read, so the console's other settings stay.
    return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int make_directory(const std::string& path) { return ::_mkdir(path.c_str()); }

std::FILE* open_removable_for_writing(const std::string& path) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        errno = why == ERROR_ACCESS_DENIED ? EACCES : why == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY | _O_WRONLY);
    // Once the descriptor is made it owns the handle, and closing it closes both; only when none
    // was made must the handle be closed here.
    if (fd < 0) CloseHandle(handle);
    return stream_of(fd, "wb");
}

int replace_file(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}

// The C runtime's tmpfile() makes its file in the root of the drive, where
// a user may not write: this one is in the user's folder for temporary files.
std::FILE* open_scratch_file() {
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // Given 0 as its number, GetTempFileNameA picks an unused name and creates the file, so an
    // empty file already stands at path.
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "vkl", 0, path) == 0) {
        errno = EACCES;
        return nullptr;
    }
    // _O_TEMPORARY removes the file when its last descriptor is closed. If the open fails nothing
    // would do so, hence the DeleteFileA below.
    const int fd = ::_open(path, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (fd < 0) DeleteFileA(path);
    return stream_of(fd, "w+b");
}

}  // namespace vornikalo::platform

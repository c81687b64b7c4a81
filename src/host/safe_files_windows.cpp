// safe_files.h on Windows: new files are made with CREATE_NEW (which, as
// O_EXCL, fails where anything, a link too, has that name), put in place
// with MoveFileExW's MOVEFILE_REPLACE_EXISTING over a regular file only, and
// every file is opened in binary. Paths are in the ANSI code page, as the C
// runtime hands the command line to main.
#include "host/safe_files.h"
#include "host/safe_file_names.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <direct.h>

namespace vornikalo::platform {

namespace {

const char* kind_of(unsigned short mode) {
    if ((mode & _S_IFMT) == _S_IFDIR) return "is a folder, not a file";
    if ((mode & _S_IFMT) == _S_IFCHR) return "is a device, not a file";
    if ((mode & _S_IFMT) == _S_IFIFO) return "is a named pipe, not a file";
    return "is not a regular file";
}

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

// Makes path anew with CREATE_NEW; a descriptor, or -1 with errno set. The
// file may be read, written and removed by others (the helper programs)
// while it is open.
int create_new(const std::string& path, DWORD access, int flags) {
    const HANDLE handle =
        CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

// The temporary files of no name made so far, by descriptor: Windows has
// none without a name that another program can open, so these have names,
// which the helper programs are given, and are removed at the end.
constexpr int MAX_UNNAMED = 16;
struct UnnamedFile {
    std::atomic<int> fd{-1};
    char path[MAX_PATH + 32] = {};
};
UnnamedFile unnamed_files[MAX_UNNAMED];

struct RemoveAtExit {
    ~RemoveAtExit() { remove_unnamed_files(); }
} remove_at_exit;

}  // namespace

int open_regular_file(const std::string& path, std::string& why) {
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        why = kind_of(info.st_mode);
        ::_close(fd);
        return -1;
    }
    return fd;
}

OutputTarget output_target(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // NUL, CON and the like have no attributes, but stat knows them.
        struct _stat64 info {};
        if (::_stat64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFCHR)
            return OutputTarget::in_place;
        return OutputTarget::absent;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OutputTarget::folder;
    return OutputTarget::regular;
}

int open_in_place(const std::string& path, std::string& why) {
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) why = std::strerror(errno);
    return fd;
}

int make_file_beside(const std::string& path, std::string& made, std::string& why) {
    for (int i = 0; i < NAME_TRIES; ++i) {
        made = name_beside(path, "\\/");
        const int fd = create_new(made, GENERIC_WRITE, _O_WRONLY);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    why = std::strerror(errno);
    made.clear();
    return -1;
}

bool make_folder_beside(const std::string& path, std::string& made, std::string& why) {
    for (int i = 0; i < NAME_TRIES; ++i) {
        made = name_beside(path, "\\/");
        if (CreateDirectoryA(made.c_str(), nullptr) != 0) return true;
        errno = errno_of(GetLastError());
        if (errno != EEXIST) break;
    }
    why = std::strerror(errno);
    made.clear();
    return false;
}

int make_unnamed_file(std::string& why) {
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) {
        why = "cannot find the folder for temporary files";
        return -1;
    }
    for (UnnamedFile& slot : unnamed_files) {
        if (slot.fd.load() >= 0) continue;
        for (int i = 0; i < NAME_TRIES; ++i) {
            const std::string made = name_beside(std::string(folder) + "vornikalo", "\\/");
            if (made.size() >= sizeof slot.path) break;
            const int fd = create_new(made, GENERIC_READ | GENERIC_WRITE, _O_RDWR);
            if (fd >= 0) {
                // A file listed under the same descriptor was closed: it goes now.
                for (UnnamedFile& closed : unnamed_files)
                    if (closed.fd.load() == fd && closed.fd.exchange(-1) == fd) DeleteFileA(closed.path);
                std::memcpy(slot.path, made.c_str(), made.size() + 1);
                slot.fd.store(fd);
                return fd;
            }
            if (errno != EEXIST) break;
        }
        why = "cannot make a temporary file in " + std::string(folder) + ": " + std::strerror(errno);
        return -1;
    }
    why = "cannot make another temporary file";
    return -1;
}

std::string unnamed_file_path(int fd) {
    for (const UnnamedFile& slot : unnamed_files)
        if (slot.fd.load() == fd) return slot.path;
    return {};
}

void remove_unnamed_files() noexcept {
    // The files were opened letting others remove them: a file still open
    // goes once its last handle is closed.
    for (UnnamedFile& slot : unnamed_files)
        if (slot.fd.exchange(-1) >= 0) DeleteFileA(slot.path);
}

bool rename_over_regular(const std::string& made, const std::string& path, std::string& why) {
    const OutputTarget target = output_target(path);
    if (target == OutputTarget::in_place || target == OutputTarget::folder) {
        why = std::string(target == OutputTarget::folder ? "is a folder, not a file" : "is a device, not a file") +
              " now; it was not replaced";
        return false;
    }
    if (MoveFileExA(made.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        why = std::strerror(errno_of(GetLastError()));
        return false;
    }
    return true;
}

bool write_all(int fd, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int wrote = ::_write(fd, at, piece);
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        at += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool copy_file_contents(int from, int to, std::string& why) {
    if (::_lseeki64(from, 0, SEEK_SET) < 0) {
        why = std::string("cannot read the finished recording back: ") + std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const int got = ::_read(from, buffer, sizeof buffer);
        if (got < 0) {
            why = std::string("cannot read the finished recording back: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        if (!write_all(to, buffer, static_cast<std::size_t>(got))) {
            why = write_error_text(errno);
            return false;
        }
    }
}

}  // namespace vornikalo::platform

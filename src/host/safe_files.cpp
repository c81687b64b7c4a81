/*
 * Opens input files, and makes, fills and renames output files with POSIX calls. output_target
 * tells whether a path can be replaced or must be written in place. For the first,
 * make_file_beside gives a new file that rename_over_regular moves onto the path; for the second,
 * open_in_place opens the path itself. Functions with a why parameter put the reason for a failure
 * there, while write_all leaves it in errno.
 */
#include "host/safe_files.h"

#include "host/safe_file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vornikalo::platform {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is not a regular file";
}

}  // namespace

int open_regular_file(const std::string& path, std::string& why) {
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    // The open descriptor is checked, not the path, so the file checked is the one read even if
    // the path changes meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = kind_of(info.st_mode);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

OutputTarget output_target(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return OutputTarget::absent;
    struct stat info = link;
    // A link is replaced by the rename unless it leads to a device or a pipe
    // (full.mkv -> /dev/full), which is written as the link's owner meant.
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &info) != 0) return OutputTarget::regular;
    if (S_ISREG(info.st_mode)) return OutputTarget::regular;
    // A rename replaces the link itself, so a link to a folder counts as regular; a real folder
    // cannot be replaced by a file.
    if (S_ISDIR(info.st_mode)) return S_ISLNK(link.st_mode) ? OutputTarget::regular : OutputTarget::folder;
    return OutputTarget::in_place;
}

// Neither creates nor truncates: the path must already exist.
int open_in_place(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) why = std::strerror(errno);
    return fd;
}

int make_file_beside(const std::string& path, std::string& made, std::string& why) {
    for (int i = 0; i < NAME_TRIES; ++i) {
        made = name_beside(path, "/");
        // O_EXCL refuses a name that exists, even as a dangling link, so the file is always new.
        // The umask narrows 0666 as for any ordinary file.
        const int fd =
            ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return fd;
        // Only a taken name is worth another try; a full disk or missing folder would fail the
        // same way again.
        if (errno != EEXIST) break;
    }
    why = std::strerror(errno);
    made.clear();
    return -1;
}

bool make_folder_beside(const std::string& path, std::string& made, std::string& why) {
    for (int i = 0; i < NAME_TRIES; ++i) {
        made = name_beside(path, "/");
        if (::mkdir(made.c_str(), 0777) == 0) return true;
        if (errno != EEXIST) break;
    }
    why = std::strerror(errno);
    made.clear();
    return false;
}

// The file has no name left once this returns, so its space is freed when the caller closes the
// last descriptor.
int make_unnamed_file(std::string& why) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
#ifdef O_TMPFILE
    // A file system or kernel may refuse O_TMPFILE; the failure is not reported but falls through
    // to the named way below.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    // Without O_TMPFILE: a new name, removed at once.
    std::string made;
    for (int i = 0; i < NAME_TRIES; ++i) {
        made = name_beside(folder + "/vornikalo", "/");
        const int named = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (named >= 0) {
            ::unlink(made.c_str());
            return named;
        }
        if (errno != EEXIST) break;
    }
    why = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
    return -1;
}

// Looks at the path again, since it may have changed after the file aside was made. On failure
// that file stays under its name, for the caller to deal with.
bool rename_over_regular(const std::string& made, const std::string& path, std::string& why) {
    const OutputTarget target = output_target(path);
    if (target == OutputTarget::in_place || target == OutputTarget::folder) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        why = std::string(kind_of(info.st_mode)) + " now; it was not replaced";
        return false;
    }
    if (::rename(made.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

// One write may take only part of the bytes, so the loop goes on from where it stopped.
bool write_all(int fd, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t wrote = ::write(fd, at, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, and callers read errno for the reason.
            if (wrote == 0) errno = EIO;
            return false;
        }
        at += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool copy_file_contents(int from, int to, std::string& why) {
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        // pread takes its own offset, so the copy starts at byte 0 wherever from stands and leaves
        // that position alone. A file of 100000 bytes comes as 65536, 34464, then 0, which ends
        // the loop.
        const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::string("cannot read the finished recording back: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        if (!write_all(to, buffer, static_cast<std::size_t>(got))) {
            why = write_error_text(errno);
            return false;
        }
        at += got;
    }
}

}  // namespace vornikalo::platform

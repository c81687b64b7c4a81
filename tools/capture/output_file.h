// Output files that appear under their names only when complete.
#pragma once

#include <string>
#include <sys/types.h>

namespace capture {

// A file written as PATH.partial and renamed to PATH by commit(). Until then
// the partial file is removed when the object goes away or when the tool is
// interrupted, so PATH is never seen half-written. A PATH that exists and is
// not a regular file (a device, a pipe, /dev/stdout) is written in place:
// renaming over it would replace the device or pipe with a plain file.
class PartialFile {
public:
    explicit PartialFile(std::string path);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& partial_path() const { return partial_; }

    // Renames the partial file to PATH; on failure removes it, returns false
    // and sets error.
    bool commit(std::string& error);

private:
    std::string path_;
    bool in_place_;
    std::string partial_;
    int slot_;  // in the list an interrupt cleans up, or -1
    bool committed_ = false;
};

// A child process (ffmpeg) writing a partial file: an interrupt stops it
// before the file is removed, so that it cannot write the file again.
void watch_child(pid_t pid);
void forget_child(pid_t pid);

// On SIGINT, SIGTERM or SIGHUP: stop the watched children, remove the
// partial files, then end as the signal would have.
void remove_partial_files_on_interrupt();

}  // namespace capture

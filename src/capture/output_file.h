// Output files that appear under their names only when complete.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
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

    // Opens the partial file for writing, in binary; nullptr with errno set
    // when it cannot. An interrupt can remove it while it is open.
    std::FILE* open() const;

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

// Files of one recording in a folder, DIR/frame_NNN.png (NNN the frame's
// counter, three digits at least), each complete on its own as soon as it is
// written. Until kept, the files added and the folder (when it was made for
// them) are removed when the object goes away or when the tool is
// interrupted, so that an unfinished recording leaves no picture behind.
class FileSeries {
public:
    FileSeries(std::string dir, bool made_folder);
    ~FileSeries();
    FileSeries(const FileSeries&) = delete;
    FileSeries& operator=(const FileSeries&) = delete;

    std::string path(std::uint16_t number) const;
    // The file of number is complete: it belongs to the series.
    void add(std::uint16_t number);
    // The recording is finished: the files and the folder stay.
    void keep();

    // Removes the files added and the folder made; only calls that a signal
    // handler may make.
    void remove() noexcept;

private:
    std::string dir_;
    bool made_folder_;
    int slot_;  // in the list an interrupt cleans up, or -1
    std::unique_ptr<std::uint16_t[]> numbers_;  // of the files added
    std::atomic<std::size_t> count_{0};
    std::unique_ptr<char[]> name_;  // room for one path, for remove()
    bool kept_ = false;
};

// A child process (ffmpeg) writing a partial file: an interrupt stops it
// before the file is removed, so that it cannot write the file again.
void watch_child(pid_t pid);
void forget_child(pid_t pid);

// On SIGINT, SIGTERM or SIGHUP: stop the watched children, remove the
// partial files and the file series, then end as the signal would have.
void remove_partial_files_on_interrupt();

}  // namespace capture

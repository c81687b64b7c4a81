// Output files that appear under their names only when complete.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace capture {

// A file written aside, under a new name in its folder that no one else can
// have chosen (DIR/.NAME.XXXXXX.partial, made with O_EXCL and O_NOFOLLOW),
// and renamed to PATH by commit(), which replaces only a regular file (or a
// link). Until then the file aside is removed when the object goes away or
// when the tool is interrupted, so PATH is never seen half-written. A PATH
// that is a device or a pipe (or a link to one: /dev/stdout, /dev/full) is
// written in place: renaming over it would put a plain file where it was.
class PartialFile {
public:
    explicit PartialFile(std::string path);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return path_; }

    // Makes the file aside (or opens PATH in place) for writing: a
    // descriptor the caller closes before commit(), or -1 with error set.
    int open(std::string& error);
    // The same as a stream; nullptr with error set.
    std::FILE* open_stream(std::string& error);

    // Renames the file aside to PATH; on failure removes it, returns false
    // and sets error.
    bool commit(std::string& error);

private:
    std::string path_;
    std::string made_;  // the file aside; empty when written in place or not yet made
    int slot_ = -1;     // in the list an interrupt cleans up, or -1
    bool committed_ = false;
};

// A recording's stream of bytes: standard output for "-", else the stream
// of a PartialFile, which commit() puts under its name.
class RecordingStream {
public:
    explicit RecordingStream(std::string path) : path_(std::move(path)) {}
    ~RecordingStream() { abandon(); }
    RecordingStream(const RecordingStream&) = delete;
    RecordingStream& operator=(const RecordingStream&) = delete;

    bool to_standard_output() const { return path_ == "-"; }
    // The stream to write, or nullptr with error set.
    std::FILE* open(std::string& error);
    // Flushes the stream and closes a file's: false where that failed, errno
    // telling why. Standard output stays open.
    bool close();
    // After close(): the file under its name (nothing to do for standard
    // output), or false with error set.
    bool commit(std::string& error);
    // Closes the stream without a word; an uncommitted file aside is removed.
    void abandon();

private:
    std::string path_;
    std::unique_ptr<PartialFile> file_;  // none for standard output
    std::FILE* out_ = nullptr;
};

// The pictures of one recording, DIR/frame_NNN.png (NNN the frame's
// counter, three digits at least). They are written into a folder of their
// own beside DIR and put in place by commit() only when the recording is
// complete, all at once (no signal acts meanwhile): the earlier frame_NNN.png
// in DIR are removed then, the folder's other files stay. Until then DIR is
// left as it was; the folder aside is removed when the object goes away or
// when the tool is interrupted.
class FileSeries {
public:
    explicit FileSeries(std::string dir);
    ~FileSeries();
    FileSeries(const FileSeries&) = delete;
    FileSeries& operator=(const FileSeries&) = delete;

    // Makes the folder aside; false with error when DIR cannot be made.
    bool start(std::string& error);
    // Where the picture of number is written.
    std::string path(std::uint16_t number) const;
    // The file of number is about to be written: it belongs to the series.
    void add(std::uint16_t number);
    // The recording is finished: its pictures go into DIR.
    bool commit(std::string& error);

    // Removes the folder aside and the files in it; only calls that a
    // signal handler may make.
    void remove() noexcept;

private:
    bool put_in_place(std::string& error);

    std::string dir_;
    std::string aside_;  // the folder the pictures are written into
    bool existed_ = false;  // DIR, when the recording started
    int slot_ = -1;      // in the list an interrupt cleans up, or -1
    std::unique_ptr<std::uint16_t[]> numbers_;  // of the files added
    std::atomic<std::size_t> count_{0};
    std::unique_ptr<char[]> name_;  // room for one path, for remove()
};

// Whether name is one of a series' pictures (frame_NNN.png).
bool is_series_file_name(const std::string& name);

// A child process (ffmpeg) writing for the tool: an interrupt stops it
// before the files are removed, so that it cannot write them again.
void watch_child(pid_t pid);
void forget_child(pid_t pid);

// The progress bar is on standard error's line: an interrupt erases it.
void note_progress_line(bool shown);

// On every catchable signal that ends a program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and the like), unless it was ignored when the tool started: stop
// the watched children, remove the files aside and the folders of pictures
// aside, erase the progress bar, then end as the signal would have.
void remove_partial_files_on_interrupt();

}  // namespace capture

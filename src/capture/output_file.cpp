#include "capture/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <mutex>
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include "host/safe_files.h"

namespace capture {

namespace {

namespace vp = vornikalo::platform;

// Read by the signal handler, so plain lock-free slots rather than containers.
constexpr int MAX_PARTIAL_FILES = 16;
constexpr int MAX_SERIES = 4;
constexpr int MAX_CHILDREN = 4;
std::atomic<const char*> partial_files[MAX_PARTIAL_FILES];
std::atomic<FileSeries*> file_series[MAX_SERIES];
std::atomic<pid_t> children[MAX_CHILDREN];
std::atomic<bool> progress_shown{false};

#ifndef _WIN32
// The signals whose default ends the program and that a program can catch.
constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
#endif

template <typename T, int N>
int register_in(std::atomic<T*> (&slots)[N], T* item) {
    for (int i = 0; i < N; ++i) {
        T* empty = nullptr;
        if (slots[i].compare_exchange_strong(empty, item)) return i;
    }
    return -1;
}

// The series' file names: "frame_", the number in three digits at least,
// ".png". Written by hand, as a signal handler may not call printf.
constexpr char SERIES_PREFIX[] = "/frame_";
constexpr char SERIES_SUFFIX[] = ".png";
// A run has a frame of each counter at most once.
constexpr std::size_t MAX_SERIES_FILES = std::size_t{1} << 16;
constexpr std::size_t SERIES_NAME_BYTES = sizeof SERIES_PREFIX + 5 + sizeof SERIES_SUFFIX;

// Writes dir + the name of number into out, with its closing 0.
void series_path(char* out, const std::string& dir, std::uint16_t number) {
    char* at = std::copy(dir.begin(), dir.end(), out);
    at = std::copy_n(SERIES_PREFIX, sizeof SERIES_PREFIX - 1, at);
    char digits[5];
    int count = 0;
    for (unsigned n = number; n != 0 || count < 3; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
    while (count > 0) *at++ = digits[--count];
    std::copy_n(SERIES_SUFFIX, sizeof SERIES_SUFFIX, at);
}

// Stops the watched children, removes the files aside and the folders of
// pictures aside, erases the progress bar: only calls that a signal
// handler may make.
void clean_up_for_interrupt() noexcept {
    for (std::atomic<pid_t>& child : children) {
        const pid_t pid = child.exchange(0);
        if (pid <= 0) continue;
#ifdef _WIN32
        const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
        if (process == nullptr) continue;
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
#else
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
#endif
    }
    for (std::atomic<const char*>& file : partial_files) {
        const char* path = file.exchange(nullptr);
        if (path != nullptr) ::unlink(path);
    }
    for (std::atomic<FileSeries*>& slot : file_series) {
        FileSeries* series = slot.exchange(nullptr);
        if (series != nullptr) series->remove();
    }
    if (progress_shown.exchange(false)) {
        static constexpr char ERASE_LINE[] = "\r\033[K";
        [[maybe_unused]] const auto wrote = ::write(STDERR_FILENO, ERASE_LINE, sizeof ERASE_LINE - 1);
    }
}

#ifdef _WIN32
// Held by the steps that must be done whole and by the interrupt, which
// Windows runs on a thread of its own: it waits for such a step to end.
std::recursive_mutex& whole_steps() {
    static std::recursive_mutex lock;
    return lock;
}

// Ctrl+C, Ctrl+Break and a closed console: the tool ends with the exit
// code Windows gives an interrupted program. It ends at once, as on a
// signal: ExitProcess would flush the C runtime's streams, whose locks the
// main thread may hold.
BOOL WINAPI on_console_event(DWORD) {
    whole_steps().lock();
    clean_up_for_interrupt();
    vp::remove_unnamed_files();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

class SignalsHeld {
public:
    SignalsHeld() { whole_steps().lock(); }
    ~SignalsHeld() { whole_steps().unlock(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};
#else
// Whether the signal's default also writes a core file, which an
// interrupted recording must not leave either.
bool dumps_core(int signal_number) {
    return signal_number == SIGQUIT || signal_number == SIGXCPU || signal_number == SIGXFSZ;
}

extern "C" void on_interrupt(int signal_number) {
    const int saved_errno = errno;
    clean_up_for_interrupt();
    if (dumps_core(signal_number)) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
    }
    errno = saved_errno;
    // The signal is held until the handler returns; then its default acts.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Holds every ending signal while it lives, for a step that must be done
// whole or not at all.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : ENDING_SIGNALS) sigaddset(&held, signal_number);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};
#endif

// The names in folder for which keep(name) holds.
std::vector<std::string> names_in(const std::string& folder, bool (*keep)(const std::string&)) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing))
        if (keep(entry->d_name)) names.push_back(entry->d_name);
    ::closedir(listing);
    return names;
}

// The first of names in folder that is not a regular file: a picture
// cannot take its place. Empty when there is none.
std::string first_not_a_file(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        struct stat info {};
#ifdef _WIN32
        if (::stat((folder + "/" + name).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return name;
#else
        if (::lstat((folder + "/" + name).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return name;
#endif
    }
    return {};
}

// Moves the files named from one folder to another; on failure, moves back
// those it moved. False with errno set.
bool move_files(const std::vector<std::string>& names, const std::string& from, const std::string& to) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (::rename((from + "/" + names[i]).c_str(), (to + "/" + names[i]).c_str()) == 0) continue;
        const int why = errno;
        while (i-- > 0) ::rename((to + "/" + names[i]).c_str(), (from + "/" + names[i]).c_str());
        errno = why;
        return false;
    }
    return true;
}

}  // namespace

PartialFile::PartialFile(std::string path) : path_(std::move(path)) {}

PartialFile::~PartialFile() {
    if (slot_ >= 0) partial_files[slot_].store(nullptr);
    if (!committed_ && !made_.empty()) ::unlink(made_.c_str());
}

int PartialFile::open(std::string& error) {
    std::string why;
    int fd = -1;
    switch (vp::output_target(path_)) {
    case vp::OutputTarget::folder:
        why = "is a folder, not a file";
        break;
    case vp::OutputTarget::in_place:
        fd = vp::open_in_place(path_, why);
        committed_ = true;
        break;
    case vp::OutputTarget::absent:
    case vp::OutputTarget::regular: {
        // Made and listed for the interrupt at once, so that no signal
        // comes between.
        const SignalsHeld held;
        fd = vp::make_file_beside(path_, made_, why);
        if (fd >= 0) slot_ = register_in(partial_files, made_.c_str());
        break;
    }
    }
    if (fd < 0) error = "cannot write " + path_ + ": " + why;
    return fd;
}

std::FILE* PartialFile::open_stream(std::string& error) {
    const int fd = open(error);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        ::close(fd);
    }
    return stream;
}

bool PartialFile::commit(std::string& error) {
    if (committed_) return true;
    std::string why;
    if (made_.empty() || !vp::rename_over_regular(made_, path_, why)) {
        error = "cannot write " + path_ + ": " + why;
        return false;
    }
    committed_ = true;
    if (slot_ >= 0) partial_files[slot_].store(nullptr);
    slot_ = -1;
    return true;
}

std::FILE* RecordingStream::open(std::string& error) {
    if (to_standard_output()) {
        out_ = stdout;
        return out_;
    }
    file_ = std::make_unique<PartialFile>(path_);
    out_ = file_->open_stream(error);
    return out_;
}

bool RecordingStream::close() {
    std::FILE* const out = out_;
    out_ = nullptr;
    if (out == nullptr) return true;
    return out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
}

bool RecordingStream::commit(std::string& error) { return !file_ || file_->commit(error); }

void RecordingStream::abandon() {
    if (out_ != nullptr && out_ != stdout) std::fclose(out_);
    out_ = nullptr;
    file_.reset();
}

bool is_series_file_name(const std::string& name) {
    constexpr std::size_t PREFIX = sizeof SERIES_PREFIX - 2;  // without the slash
    constexpr std::size_t SUFFIX = sizeof SERIES_SUFFIX - 1;
    if (name.size() < PREFIX + 3 + SUFFIX || name.size() > PREFIX + 5 + SUFFIX) return false;
    if (name.compare(0, PREFIX, SERIES_PREFIX + 1) != 0 ||
        name.compare(name.size() - SUFFIX, SUFFIX, SERIES_SUFFIX) != 0)
        return false;
    return std::all_of(name.begin() + PREFIX, name.end() - SUFFIX, [](char c) { return c >= '0' && c <= '9'; });
}

FileSeries::FileSeries(std::string dir)
    : dir_(std::move(dir)), numbers_(std::make_unique<std::uint16_t[]>(MAX_SERIES_FILES)) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

FileSeries::~FileSeries() {
    if (slot_ >= 0) file_series[slot_].store(nullptr);
    remove();
}

bool FileSeries::start(std::string& error) {
    struct stat info {};
    existed_ = ::stat(dir_.c_str(), &info) == 0;
    if (existed_ && !S_ISDIR(info.st_mode)) {
        error = "cannot make the folder " + dir_ + ": a file of that name is in the way";
        return false;
    }
#ifdef _WIN32
    constexpr int FOLDER_ACCESS = W_OK;  // Windows' C runtime knows no X_OK
#else
    constexpr int FOLDER_ACCESS = W_OK | X_OK;
#endif
    if (existed_ && ::access(dir_.c_str(), FOLDER_ACCESS) != 0) {
        error = "cannot write the pictures into " + dir_ + ": " + std::strerror(errno);
        return false;
    }
    if (const std::string in_the_way = first_not_a_file(dir_, names_in(dir_, is_series_file_name));
        !in_the_way.empty()) {
        error = "cannot write " + dir_ + "/" + in_the_way + ": something other than a picture is in the way";
        return false;
    }
    // Beside the folder a link leads to, on its disk, so that its
    // pictures can be renamed into it.
    std::string beside = dir_;
    if (existed_) {
#ifdef _WIN32
        char resolved[MAX_PATH * 4];
        if (::_fullpath(resolved, dir_.c_str(), sizeof resolved) != nullptr) beside = resolved;
#else
        char resolved[PATH_MAX];
        if (::realpath(dir_.c_str(), resolved) != nullptr) beside = resolved;
#endif
    }
    std::string why;
    const SignalsHeld held;  // made and listed for the interrupt at once
    if (!vp::make_folder_beside(beside, aside_, why)) {
        error = "cannot write the pictures into " + dir_ + ": " + why;
        return false;
    }
    name_ = std::make_unique<char[]>(aside_.size() + SERIES_NAME_BYTES);
    slot_ = register_in(file_series, this);
    return true;
}

std::string FileSeries::path(std::uint16_t number) const {
    series_path(name_.get(), aside_, number);
    return name_.get();
}

void FileSeries::add(std::uint16_t number) {
    const std::size_t count = count_.load(std::memory_order_relaxed);
    if (count == MAX_SERIES_FILES) return;
    numbers_[count] = number;
    count_.store(count + 1, std::memory_order_release);
}

bool FileSeries::commit(std::string& error) {
    const SignalsHeld held;
    const bool placed = put_in_place(error);
    if (slot_ >= 0) file_series[slot_].store(nullptr);
    slot_ = -1;
    remove();
    return placed;
}

bool FileSeries::put_in_place(std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = "cannot put the pictures in " + dir_ + ": " + why;
        return false;
    };
    // A folder that was not there becomes the folder aside; one that was
    // keeps its owner and permissions, and its other files.
    if (!existed_) {
        if (::rename(aside_.c_str(), dir_.c_str()) == 0) {
            aside_.clear();
            count_.store(0);
            return true;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) return fail(std::strerror(errno));
    }
    // The earlier run's pictures go into a folder of their own, the new ones
    // in their place; then the earlier ones are removed. On a failure
    // everything goes back where it was.
    const std::vector<std::string> earlier = names_in(dir_, is_series_file_name);
    const std::vector<std::string> pictures = names_in(aside_, is_series_file_name);
    if (const std::string in_the_way = first_not_a_file(dir_, earlier); !in_the_way.empty())
        return fail(in_the_way + " is not a picture");
    std::string removed, why;
    if (!vp::make_folder_beside(dir_, removed, why)) return fail(why);
    if (!move_files(earlier, dir_, removed)) {
        why = std::strerror(errno);
        ::rmdir(removed.c_str());
        return fail(why);
    }
    if (!move_files(pictures, aside_, dir_)) {
        why = std::strerror(errno);
        move_files(earlier, removed, dir_);
        ::rmdir(removed.c_str());
        return fail(why);
    }
    count_.store(0);
    for (const std::string& name : earlier) ::unlink((removed + "/" + name).c_str());
    ::rmdir(removed.c_str());
    return true;
}

void FileSeries::remove() noexcept {
    if (aside_.empty()) return;
    const std::size_t count = count_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
        series_path(name_.get(), aside_, numbers_[i]);
        ::unlink(name_.get());
    }
    count_.store(0);
    ::rmdir(aside_.c_str());
}

void watch_child(pid_t pid) {
    for (std::atomic<pid_t>& child : children) {
        pid_t empty = 0;
        if (child.compare_exchange_strong(empty, pid)) return;
    }
}

void forget_child(pid_t pid) {
    for (std::atomic<pid_t>& child : children) {
        pid_t watched = pid;
        child.compare_exchange_strong(watched, 0);
    }
}

void note_progress_line(bool shown) { progress_shown.store(shown); }

void remove_partial_files_on_interrupt() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : ENDING_SIGNALS) sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : ENDING_SIGNALS) {
        // A signal ignored when the tool started (nohup) stays ignored.
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &action, nullptr);
    }
#endif
}

}  // namespace capture

#include "capture/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "capture/child_process.h"
#include "host/system_files.h"

namespace capture {

namespace {

// Read by the signal handler, so plain lock-free slots rather than containers.
constexpr int MAX_PARTIAL_FILES = 16;
constexpr int MAX_SERIES = 4;
constexpr int MAX_CHILDREN = 4;
std::atomic<const char*> partial_files[MAX_PARTIAL_FILES];
std::atomic<FileSeries*> file_series[MAX_SERIES];
std::atomic<pid_t> children[MAX_CHILDREN];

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

bool is_special_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

void remove_partial_files() noexcept {
    for (std::atomic<pid_t>& child : children) {
        const pid_t pid = child.exchange(0);
        if (pid > 0) kill_child(pid);
    }
    for (std::atomic<const char*>& file : partial_files) {
        const char* path = file.exchange(nullptr);
        if (path != nullptr) ::unlink(path);
    }
    for (std::atomic<FileSeries*>& slot : file_series) {
        FileSeries* series = slot.exchange(nullptr);
        if (series != nullptr) series->remove();
    }
}

#ifdef _WIN32
// Ctrl+C, Ctrl+Break and a closed console, on a thread of their own: the
// tool ends with the exit code Windows gives an interrupted program. It ends
// at once, as a signal would: ExitProcess would flush the C runtime's
// streams, whose locks the main thread may hold.
BOOL WINAPI on_console_event(DWORD) {
    remove_partial_files();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}
#else
extern "C" void on_interrupt(int signal_number) {
    remove_partial_files();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}
#endif

}  // namespace

PartialFile::PartialFile(std::string path)
    : path_(std::move(path)),
      in_place_(is_special_file(path_)),
      partial_(in_place_ ? path_ : path_ + ".partial"),
      slot_(in_place_ ? -1 : register_in(partial_files, partial_.c_str())),
      committed_(in_place_) {}

PartialFile::~PartialFile() {
    if (slot_ >= 0) partial_files[slot_].store(nullptr);
    if (!committed_) std::remove(partial_.c_str());
}

std::FILE* PartialFile::open() const { return vornikalo::platform::open_removable_for_writing(partial_); }

bool PartialFile::commit(std::string& error) {
    if (in_place_) return true;
    if (vornikalo::platform::replace_file(partial_, path_) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        std::remove(partial_.c_str());
        return false;
    }
    committed_ = true;
    return true;
}

FileSeries::FileSeries(std::string dir, bool made_folder)
    : dir_(std::move(dir)),
      made_folder_(made_folder),
      numbers_(std::make_unique<std::uint16_t[]>(MAX_SERIES_FILES)),
      name_(std::make_unique<char[]>(dir_.size() + SERIES_NAME_BYTES)) {
    slot_ = register_in(file_series, this);
}

FileSeries::~FileSeries() {
    if (slot_ >= 0) file_series[slot_].store(nullptr);
    if (!kept_) remove();
}

std::string FileSeries::path(std::uint16_t number) const {
    series_path(name_.get(), dir_, number);
    return name_.get();
}

void FileSeries::add(std::uint16_t number) {
    const std::size_t count = count_.load(std::memory_order_relaxed);
    if (count == MAX_SERIES_FILES) return;
    numbers_[count] = number;
    count_.store(count + 1, std::memory_order_release);
}

void FileSeries::keep() {
    kept_ = true;
    if (slot_ >= 0) file_series[slot_].store(nullptr);
}

void FileSeries::remove() noexcept {
    const std::size_t count = count_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
        series_path(name_.get(), dir_, numbers_[i]);
        ::unlink(name_.get());
    }
    count_.store(0);
    if (made_folder_) ::rmdir(dir_.c_str());
    made_folder_ = false;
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

void remove_partial_files_on_interrupt() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
#endif
}

}  // namespace capture

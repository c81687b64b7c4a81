/*
 * Writes output under a temporary name and puts it in place with a rename, and cleans up if the
 * tool is interrupted. Fixed tables of atomics hold the partial files' names and the child
 * processes, so the signal handler can read them without locks or allocation. PartialFile and
 * watch_child fill the slots; the destructor and forget_child empty them.
 */
#include "capture/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capture {

namespace {

// Read by the signal handler, so plain lock-free slots rather than containers.
constexpr int MAX_PARTIAL_FILES = 16;
constexpr int MAX_CHILDREN = 4;
std::atomic<const char*> partial_files[MAX_PARTIAL_FILES];
std::atomic<pid_t> children[MAX_CHILDREN];

// Claims the first empty slot and returns its index, or -1 when all are taken. The pointer is
// stored, not the text, so the string must outlive the slot.
int register_partial(const char* path) {
    for (int i = 0; i < MAX_PARTIAL_FILES; ++i) {
        const char* empty = nullptr;
        if (partial_files[i].compare_exchange_strong(empty, path)) return i;
    }
    return -1;
}

// A path that does not exist yet fails stat and so counts as an ordinary file.
bool is_special_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

extern "C" void on_interrupt(int signal_number) {
    for (std::atomic<pid_t>& child : children) {
        // The exchange takes the entry out of the table as it is read, so it is handled once.
        const pid_t pid = child.exchange(0);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    for (std::atomic<const char*>& file : partial_files) {
        const char* path = file.exchange(nullptr);
        if (path != nullptr) ::unlink(path);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

// The initialisers depend on the members' declared order: slot_ keeps a pointer into partial_,
// which must be built first.
PartialFile::PartialFile(std::string path)
    : path_(std::move(path)),
      in_place_(is_special_file(path_)),
      partial_(in_place_ ? path_ : path_ + ".partial"),
      slot_(in_place_ ? -1 : register_partial(partial_.c_str())),
      committed_(in_place_) {}

PartialFile::~PartialFile() {
    // The slot is emptied before partial_ is freed, or an interrupt could read a dangling name.
    if (slot_ >= 0) partial_files[slot_].store(nullptr);
    if (!committed_) std::remove(partial_.c_str());
}

bool PartialFile::commit(std::string& error) {
    if (in_place_) return true;
    if (std::rename(partial_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        std::remove(partial_.c_str());
        return false;
    }
    committed_ = true;
    return true;
}

void watch_child(pid_t pid) {
    for (std::atomic<pid_t>& child : children) {
        pid_t empty = 0;
        if (child.compare_exchange_strong(empty, pid)) return;
    }
}

void forget_child(pid_t pid) {
    for (std::atomic<pid_t>& child : children) {
        // Set again on each pass, because a failed exchange overwrites it with the slot's content.
        pid_t watched = pid;
        child.compare_exchange_strong(watched, 0);
    }
}

void remove_partial_files_on_interrupt() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

}  // namespace capture

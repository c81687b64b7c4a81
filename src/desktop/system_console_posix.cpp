#include "desktop/system_console.h"

#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace vornikalo::platform {

namespace {

// Set by the signal handler, which can reach nothing else. The handler
// resets itself, so a second signal of the same kind ends the program at once.
volatile std::sig_atomic_t stop_signal_seen = 0;

void note_stop_signal(int) { stop_signal_seen = 1; }

// The X server frees what it held; SDL's shared-memory image is already
// marked for removal.
void end_at_once_on_signal(int) { _exit(0); }

}  // namespace

void watch_stop_requests(bool end_at_once) {
    struct sigaction action {};
    action.sa_handler = end_at_once ? end_at_once_on_signal : note_stop_signal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
}

bool stop_requested() { return stop_signal_seen != 0; }

void attach_parent_console() {}

bool started_as_screensaver() { return false; }

int tell_nothing_to_set(std::uint64_t) { return 0; }

}  // namespace vornikalo::platform

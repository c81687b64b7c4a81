// The terminal taken and given back. Each picture waits to be drawn until
// the host waits (wait_until), then goes through the frame writer into one
// buffer of bytes not yet sent, written to standard output without
// blocking, on a file description of its own (so that the shell's keeps
// blocking), as fast as the terminal takes them while the host waits. While
// bytes are left, a new picture only replaces the one waiting to go.
//
// One frame in flight: the pseudo-terminal is not always the narrow part (sshd
// reads ahead up to 2 MB and the network drains it), so every frame is
// followed by a status query (primary device attributes, CSI c), and the
// next frame waits for its answer, which comes once the terminal has read
// the frame. The picture sent then is the newest; those shown meanwhile are
// skipped. A terminal that has not answered the query sent with the
// alternate screen within FIRST_ANSWER_MS is taken not to answer, and frames
// go as fast as the terminal's output takes them, until an answer comes
// after all. Answers are taken out of the keys wherever they come.
//
// Keys are read in raw mode: Ctrl+C and the other control keys arrive as
// bytes and count as keys, except the terminal's suspend character (Ctrl+Z),
// which stops the program as the terminal's own job control would. Input
// left when the demo ends is discarded, so nothing typed at the demo reaches
// the shell.
//
// Signal handlers only touch what is set up before they are installed: the
// file descriptors, the saved modes and the bytes that leave the screen.
// Signals that end the program give the terminal back from the handler (an
// idempotent step) and end the notice's line, then end the program by the
// same signal, so its exit status names the signal; a handler that was there before is called as it asked to be
// (the host's first Ctrl+C or SIGTERM counts as a key). SIGTSTP and SIGCONT
// only raise flags, followed in the host's calls and while it waits.
#include "terminal/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "terminal/terminal_frames.h"
#include "host/pixels.h"

namespace vornikalo::platform::terminal_screen {

namespace {

// CAN ends any escape sequence a frame cut short by a signal left open, and
// the synchronized update ends with it.
constexpr std::string_view CANCEL_FRAME = "\x18\x1b[?2026l";
// Primary device attributes: every terminal of the VT100 line answers it,
// with ESC [ ? parameters c, which no key sends.
constexpr std::string_view STATUS_QUERY = "\x1b[c";
// How long the answer to the first query may take before the terminal is
// taken to answer none; how long one to a later query may, once the terminal
// has answered, before the next frame goes without it (a lost answer); how
// long the end waits for the answers still out (so that none reaches the
// shell) after the last came, as the terminal may have stopped reading.
constexpr long long FIRST_ANSWER_MS = 1000;
constexpr long long LOST_ANSWER_MS = 5000;
constexpr long long LAST_ANSWERS_MS = 30000;
// How long a piece of an answer may wait for the rest before it counts as
// keys (the Escape key alone starts as an answer does).
constexpr long long ANSWER_PIECE_MS = 500;
// After a key, a frame goes only where the terminal answered the last one
// this soon: on a slow link the screen is given back sooner without it.
constexpr long long QUICK_ANSWER_MS = 100;
constexpr std::string_view ENTER_SCREEN = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr std::string_view LEAVE_SCREEN = "\x1b[0m\x1b[?25h\x1b[?1049l";
// How long giving the terminal back from a signal handler or at exit may
// wait for it to take the bytes; the normal end and the suspend key wait for
// as long as it takes.
constexpr int GIVE_BACK_TIMEOUT_MS = 10000;

// ---- What the signal handlers read: set before they are installed.

struct Handover {
    volatile std::sig_atomic_t taken = 0;  // the alternate screen and raw modes are on
    volatile std::sig_atomic_t output_lost = 0;
    // Part of a frame is written, the rest not: an escape may be open.
    volatile std::sig_atomic_t mid_frame = 0;
    // The program writes the leaving bytes itself: a signal only restores
    // the keyboard's modes and ends it.
    volatile std::sig_atomic_t leaving = 0;
    int out_fd = -1;
    int key_fd = -1;
    bool modes_saved = false;
    termios saved_modes{};
    char leave[64] = {};  // the bytes that leave the screen, after CANCEL_FRAME when mid_frame
    std::size_t leave_length = 0;
};

Handover handover;
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t continued = 0;

// Signals whose default ends the process; those raised by a fault are
// distinguished as the fault runs again once the handler returns.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
constexpr int OTHER_ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

struct sigaction previous_actions[NSIG];
bool handler_installed[NSIG] = {};
volatile std::sig_atomic_t passed_on[NSIG] = {};

bool is_fault_signal(int signal_number) {
    return std::find(std::begin(FAULT_SIGNALS), std::end(FAULT_SIGNALS), signal_number) != std::end(FAULT_SIGNALS);
}

template <typename Visit>
void for_each_ending_signal(Visit visit) {
    for (const int signal_number : FAULT_SIGNALS) visit(signal_number);
    for (const int signal_number : OTHER_ENDING_SIGNALS) visit(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) visit(signal_number);
}

// The signals that are not faults: blocked while the program itself takes or
// gives back the terminal, so that a handler never finds it half done.
sigset_t asynchronous_signals() {
    sigset_t set;
    sigemptyset(&set);
    for_each_ending_signal([&set](int signal_number) {
        if (!is_fault_signal(signal_number)) sigaddset(&set, signal_number);
    });
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes all of it, waiting for the terminal up to timeout_ms (-1: for as
// long as it takes); safe in a signal handler.
void write_waiting(const char* bytes, std::size_t length, int timeout_ms) {
    const long long give_up = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
    while (length > 0 && handover.output_lost == 0) {
        const ssize_t written = ::write(handover.out_fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const long long left = give_up < 0 ? -1 : give_up - monotonic_ms();
            pollfd out{handover.out_fd, POLLOUT, 0};
            if (give_up >= 0 && left <= 0) return;
            if (::poll(&out, 1, static_cast<int>(left)) == 0) return;
        } else {
            handover.output_lost = 1;
        }
    }
}

// Leaves the screen and restores the keyboard's modes, once however often it
// is called (returns whether this call did); safe in a signal handler.
bool give_back(bool discard_input) {
    if (handover.taken == 0) return false;
    handover.taken = 0;
    const int saved_errno = errno;
    // The keyboard first: the screen may have to wait for a slow terminal.
    if (handover.modes_saved) {
        tcsetattr(handover.key_fd, TCSANOW, &handover.saved_modes);
        if (discard_input) tcflush(handover.key_fd, TCIFLUSH);
    }
    if (handover.leaving == 0) {
        if (handover.mid_frame != 0) write_waiting(CANCEL_FRAME.data(), CANCEL_FRAME.size(), GIVE_BACK_TIMEOUT_MS);
        write_waiting(handover.leave, handover.leave_length, GIVE_BACK_TIMEOUT_MS);
    }
    errno = saved_errno;
    return true;
}

bool is_function(const struct sigaction& action) {
    if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void call(const struct sigaction& action, int signal_number, siginfo_t* info, void* context) {
    if ((action.sa_flags & SA_SIGINFO) != 0)
        action.sa_sigaction(signal_number, info, context);
    else
        action.sa_handler(signal_number);
}

void on_ending_signal(int signal_number, siginfo_t* info, void* context) {
    const struct sigaction& previous = previous_actions[signal_number];
    const bool fault = is_fault_signal(signal_number);
    // A handler from before that takes this signal (the host's Ctrl+C and
    // SIGTERM, once each): it decides, and the picture plays on.
    if (!fault && is_function(previous) && !(passed_on[signal_number] != 0 && (previous.sa_flags & SA_RESETHAND) != 0)) {
        passed_on[signal_number] = 1;
        call(previous, signal_number, info, context);
        return;
    }
    // The notice's line ends, as when the demo ends; the shell says why below it.
    if (give_back(true) && handover.leaving == 0) write_waiting("\r\n", 2, GIVE_BACK_TIMEOUT_MS);
    struct sigaction next = previous;
    if (!fault || !is_function(previous)) {
        next = {};
        next.sa_handler = SIG_DFL;
        sigemptyset(&next.sa_mask);
    }
    sigaction(signal_number, &next, nullptr);
    // A fault happens again as the handler returns, into the action now set.
    const bool sent = info == nullptr || info->si_code <= 0 || signal_number == SIGABRT;
    if (!fault || sent) {
        sigset_t just_this;
        sigemptyset(&just_this);
        sigaddset(&just_this, signal_number);
        sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
        raise(signal_number);
    }
}

void on_stop_signal(int) { stop_requested = 1; }
void on_continue_signal(int) { continued = 1; }

// ---- The rest is the program's own.

}  // namespace

// What the terminal keeps while it shows the picture; the Terminal owns it.
struct Session {
    bool active = false;
    bool own_key_fd = false;
    bool own_out_fd = false;
    Output output;
    std::unique_ptr<FrameWriter> writer;
    std::string unsent;  // bytes of the frame being sent
    std::size_t sent = 0;
    std::size_t frame_end = 0;  // where in unsent the frame's synchronized update ends
    std::size_t query_end = 0;  // where in unsent the status query ends, or 0
    // The status queries.
    bool asks = false;             // the terminal is sent queries
    bool answers = false;          // it has answered one
    bool silent = false;           // it did not answer the first in time
    int unanswered = 0;            // queries sent whose answers have not come
    long long query_written_ms = -1;  // when the last query was all written, -1: not yet
    long long round_trip_ms = 0;   // from the last answered query written to its answer
    long long answered_ms = -1;    // when the last answer came
    std::string input;             // the start of an answer, waiting for the rest
    long long input_since_ms = 0;
    bool suspend_typed = false;
    bool keys_gone = false;  // the terminal hung up
    TerminalSize last_size{};
    std::uint8_t picture[PICTURE_BYTES] = {};
    PixelPalette palette{};
    bool have_picture = false;
    bool picture_waiting = false;
    bool key_seen = false;
    // The host waits through wait_until: pictures are drawn while it waits,
    // not in the time of its frame.
    bool host_waits = false;
    std::chrono::steady_clock::duration drawing_time{};
    bool short_of_time = false;  // the last wait had no time to draw the picture
    int suspend_key = -1;  // the byte that suspends, or -1
    bool stops_ignored = false;
    struct sigaction previous_stop {}, previous_continue {};
};

namespace {

TerminalSize current_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return {80, 24, 0, 0};
    return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

class SignalsBlocked {
public:
    SignalsBlocked() {
        const sigset_t set = asynchronous_signals();
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t before_;
};

void start_sending(Session& session, std::string bytes, std::size_t frame_end) {
    session.unsent = std::move(bytes);
    session.sent = 0;
    session.frame_end = frame_end;
    session.query_end = 0;
    if (session.asks && !session.silent) {
        session.unsent += STATUS_QUERY;
        session.query_end = session.unsent.size();
        session.query_written_ms = -1;
        ++session.unanswered;
    }
}

void note_written(Session& session, std::size_t count) {
    session.sent += count;
    handover.mid_frame = session.sent < session.frame_end ? 1 : 0;
    if (session.query_end != 0 && session.sent >= session.query_end) {
        session.query_end = 0;
        session.query_written_ms = monotonic_ms();
    }
}

// Whether the terminal may still answer the query out: as long as it is
// waited for. The first answer that does not come makes the terminal silent.
bool answer_awaited(Session& session) {
    if (session.unanswered == 0 || session.silent) return false;
    if (session.query_written_ms < 0) return true;
    const long long waited = monotonic_ms() - session.query_written_ms;
    if (waited < (session.answers ? LOST_ANSWER_MS : FIRST_ANSWER_MS)) return true;
    if (!session.answers) session.silent = true;
    return false;
}

// Sends what it can of the waiting bytes without blocking, then (when
// drawing) the waiting picture once they are all gone and the terminal has
// answered for the last one.
void pump(Session& session, bool drawing = true) {
    if (handover.taken == 0 || handover.output_lost != 0) return;
    for (;;) {
        if (session.sent == session.unsent.size()) {
            session.unsent.clear();
            session.sent = 0;
            session.frame_end = 0;
            if (!session.picture_waiting || !drawing || answer_awaited(session)) return;
            if (session.key_seen && session.answers && !session.silent && session.round_trip_ms > QUICK_ANSWER_MS)
                return;
            session.picture_waiting = false;
            const auto start = std::chrono::steady_clock::now();
            std::string frame;
            const TerminalSize size = current_size();
            // The pane moves as tmux's window is resized or split.
            if (session.output.tmux_passthrough && !(size == session.last_size)) {
                int top = 0, left = 0;
                find_tmux_pane(top, left);
                session.writer->move_pane(top, left);
            }
            session.last_size = size;
            session.writer->write(session.picture, session.palette, size, frame);
            // The time a picture takes, mostly its own, a little the ones before it.
            session.drawing_time = (session.drawing_time * 3 + (std::chrono::steady_clock::now() - start)) / 4;
            if (frame.empty()) return;
            const std::size_t frame_end = frame.size();
            start_sending(session, std::move(frame), frame_end);
        }
        const ssize_t written =
            ::write(handover.out_fd, session.unsent.data() + session.sent, session.unsent.size() - session.sent);
        if (written > 0) {
            note_written(session, static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            handover.output_lost = 1;
            return;
        }
    }
}

// The length of the answer to a status query that starts at input[start]
// (ESC [ ? parameters c); 0 when it is no answer, -1 when it may be one
// whose rest has not come yet.
long long answer_length(const std::string& input, std::size_t start) {
    std::size_t i = start + 1;
    for (const char expected : {'[', '?'}) {
        if (i == input.size()) return -1;
        if (input[i++] != expected) return 0;
    }
    while (i < input.size() && ((input[i] >= '0' && input[i] <= '9') || input[i] == ';')) ++i;
    if (i == input.size()) return -1;
    return input[i] == 'c' ? static_cast<long long>(i + 1 - start) : 0;
}

void note_answer(Session& session) {
    if (session.unanswered > 0) --session.unanswered;
    session.answers = true;
    session.silent = false;
    session.answered_ms = monotonic_ms();
    if (session.query_written_ms >= 0) session.round_trip_ms = session.answered_ms - session.query_written_ms;
}

// Takes the answers out of the input; the rest are keys. The start of an
// answer waits for its rest, up to ANSWER_PIECE_MS.
void sort_input(Session& session) {
    const long long now = monotonic_ms();
    std::size_t i = 0;
    while (i < session.input.size()) {
        if (session.input[i] == '\x1b') {
            const long long length = answer_length(session.input, i);
            if (length > 0) {
                note_answer(session);
                i += static_cast<std::size_t>(length);
                continue;
            }
            if (length < 0 && (i > 0 || now - session.input_since_ms < ANSWER_PIECE_MS)) break;
        }
        if (session.input[i] != static_cast<char>(session.suspend_key))
            session.key_seen = true;
        else if (!session.stops_ignored)
            session.suspend_typed = true;
        ++i;
    }
    session.input.erase(0, i);
    if (i > 0) session.input_since_ms = now;
}

// Reads what the keyboard has without waiting.
void read_input(Session& session) {
    if (handover.key_fd < 0 || session.keys_gone) return;
    for (;;) {
        pollfd in{handover.key_fd, POLLIN, 0};
        if (::poll(&in, 1, 0) <= 0) break;
        if ((in.revents & POLLIN) == 0) {
            // A hung-up terminal counts as a key: nobody is left to watch.
            session.key_seen = session.keys_gone = true;
            break;
        }
        char keys[256];
        const ssize_t count = ::read(handover.key_fd, keys, sizeof keys);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Nothing to read though the terminal said there was: it hung up.
        if (count <= 0) {
            session.key_seen = session.keys_gone = true;
            break;
        }
        if (session.input.empty()) session.input_since_ms = monotonic_ms();
        session.input.append(keys, static_cast<std::size_t>(count));
    }
    sort_input(session);
}

// Raw modes, the alternate screen, and the last picture drawn whole next.
void take(Session& session) {
    {
        SignalsBlocked blocked;
        if (handover.modes_saved) {
            termios raw = handover.saved_modes;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
            raw.c_iflag &= static_cast<tcflag_t>(~IXON);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            tcsetattr(handover.key_fd, TCSANOW, &raw);
        }
        handover.taken = 1;
        handover.leaving = 0;
    }
    // A frame cut short by a stop that was not ours is ended; the screen is
    // drawn afresh.
    std::string enter(handover.mid_frame != 0 ? CANCEL_FRAME : std::string_view{});
    enter += ENTER_SCREEN;
    handover.mid_frame = 0;
    start_sending(session, std::move(enter), 0);
    session.writer->forget_screen();
    session.picture_waiting = session.have_picture;
    pump(session);
}

// The answers to the queries still out, so that none reaches the shell:
// until LAST_ANSWERS_MS after the last answer or the last query written.
void await_answers(Session& session) {
    while (session.unanswered > 0 && session.answers && handover.output_lost == 0 && handover.key_fd >= 0 &&
           !session.keys_gone) {
        const long long left = std::max(session.answered_ms, session.query_written_ms) + LAST_ANSWERS_MS - monotonic_ms();
        if (left <= 0) break;
        pollfd in{handover.key_fd, POLLIN, 0};
        ::poll(&in, 1, static_cast<int>(std::min(left, 100LL)));
        read_input(session);
    }
    session.suspend_typed = false;
}

// Ends the output whole: what is left of the escape or character being sent
// and, where a frame was cut short, the end of its synchronized update; the
// writer's clean-up, a query whose answer says the terminal has read them,
// and the bytes that leave the screen. Written for as long as the
// terminal takes, with the keyboard still raw so that no answer is echoed; a
// signal meanwhile ends the program at once.
void leave_screen(Session& session) {
    if (handover.taken == 0) return;
    std::string tail;
    if (session.sent < session.unsent.size()) {
        const std::size_t cut = escape_boundary(session.unsent, session.sent);
        tail.assign(session.unsent, session.sent, cut - session.sent);
        if (cut > 0 && cut < session.frame_end) {
            session.writer->end_cut_frame(std::string_view(session.unsent).substr(0, cut), tail);
            tail += END_SYNCHRONIZED;
        }
        // The frame's query, not sent, will not be answered.
        if (session.query_end != 0 && cut < session.query_end && session.unanswered > 0) --session.unanswered;
    }
    tail += session.writer->clean_up();
    const bool asking = session.asks && !session.silent;
    if (asking) {
        tail += STATUS_QUERY;
        ++session.unanswered;
    }
    tail += LEAVE_SCREEN;
    {
        SignalsBlocked blocked;
        handover.leaving = 1;
        handover.mid_frame = 0;
    }
    session.unsent.clear();
    session.sent = 0;
    session.frame_end = session.query_end = 0;
    write_waiting(tail.data(), tail.size(), -1);
    if (asking) session.query_written_ms = monotonic_ms();
    await_answers(session);
}

// Gives the terminal back and stops, the whole process group when the
// suspend key was typed (as the terminal would have stopped it), until
// SIGCONT; then takes the terminal again.
void suspend(Session& session, bool whole_group) {
    leave_screen(session);
    {
        SignalsBlocked blocked;
        give_back(false);
    }
    struct sigaction stop {}, ours {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    if (whole_group)
        kill(0, SIGTSTP);
    else
        raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    stop_requested = 0;
    continued = 0;
    take(session);
}

void follow_job_control(Session& session) {
    if (!session.active) return;
    if (session.suspend_typed) {
        session.suspend_typed = false;
        suspend(session, true);
    }
    if (stop_requested != 0) {
        stop_requested = 0;
        suspend(session, false);
    }
    // Continued after a stop that was not ours (SIGSTOP): the shell may
    // have changed the modes and drawn on the screen.
    if (continued != 0) {
        continued = 0;
        take(session);
    }
}

void install_signal_handlers(Session& session) {
    for_each_ending_signal([](int signal_number) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) != 0) return;
        // A signal ignored from the start stays ignored (nohup, background jobs).
        if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) return;
        previous_actions[signal_number] = before;
        passed_on[signal_number] = 0;
        struct sigaction action {};
        action.sa_sigaction = on_ending_signal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        action.sa_mask = asynchronous_signals();
        handler_installed[signal_number] = sigaction(signal_number, &action, nullptr) == 0;
    });
    struct sigaction action {};
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Stops ignored from the start stay ignored, the suspend key's too.
    sigaction(SIGTSTP, nullptr, &session.previous_stop);
    session.stops_ignored =
        (session.previous_stop.sa_flags & SA_SIGINFO) == 0 && session.previous_stop.sa_handler == SIG_IGN;
    action.sa_handler = on_stop_signal;
    if (!session.stops_ignored) sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = on_continue_signal;
    sigaction(SIGCONT, &action, &session.previous_continue);
}

void remove_signal_handlers(Session& session) {
    for_each_ending_signal([](int signal_number) {
        if (!handler_installed[signal_number]) return;
        sigaction(signal_number, &previous_actions[signal_number], nullptr);
        handler_installed[signal_number] = false;
    });
    sigaction(SIGTSTP, &session.previous_stop, nullptr);
    sigaction(SIGCONT, &session.previous_continue, nullptr);
}

// Keys come from standard input when it is the terminal, else from the
// controlling terminal; without either only the signals end the demo.
void open_keyboard(Session& session) {
    handover.key_fd = STDIN_FILENO;
    session.own_key_fd = false;
    if (isatty(STDIN_FILENO) != 1) {
        handover.key_fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        session.own_key_fd = handover.key_fd >= 0;
    }
    handover.modes_saved = handover.key_fd >= 0 && tcgetattr(handover.key_fd, &handover.saved_modes) == 0;
    session.suspend_key = -1;
    if (handover.modes_saved && handover.saved_modes.c_cc[VSUSP] != _POSIX_VDISABLE)
        session.suspend_key = handover.saved_modes.c_cc[VSUSP];
}

// The terminal opened again, not blocking: the shell's own file description
// of it stays as it was.
void open_output(Session& session) {
    handover.out_fd = ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (handover.out_fd < 0) {
        const char* name = ttyname(STDOUT_FILENO);
        if (name != nullptr) handover.out_fd = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
    session.own_out_fd = handover.out_fd >= 0;
    if (handover.out_fd < 0) handover.out_fd = STDOUT_FILENO;
}

void close_descriptors(Session& session) {
    if (session.own_key_fd) ::close(handover.key_fd);
    if (session.own_out_fd) ::close(handover.out_fd);
    handover.key_fd = -1;
    handover.out_fd = -1;
    handover.modes_saved = false;
    session.own_key_fd = false;
    session.own_out_fd = false;
}

// Terminals not sent status queries: Emacs's term mode (TERM=eterm*), whose
// emulation of a few escapes is not known to answer them. Any other that
// answers none is found out by waiting FIRST_ANSWER_MS.
bool answers_queries(const std::vector<std::string>& environment) {
    for (const std::string& entry : environment)
        if (entry.starts_with("TERM=")) return !std::string_view(entry).substr(5).starts_with("eterm");
    return true;
}

void give_back_at_exit() {
    SignalsBlocked blocked;
    give_back(true);
}

}  // namespace

bool can_draw() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

std::unique_ptr<Terminal> Terminal::open(const Settings& settings, std::string& refused) {
    std::unique_ptr<Terminal> terminal(new Terminal);
    Session& session = *terminal->session_;
    std::fflush(stdout);
    const std::vector<std::string> environment = process_environment();
    session.output = choose_output(settings, environment);
    // Without passthrough tmux shows nothing of the picture and takes kitty's escapes for the pane's title.
    if (session.output.tmux_passthrough && !tmux_allows_passthrough())
        {
        refused = "vornikalo: tmux passes no pictures through to the terminal outside, as its allow-passthrough "
               "option is off: turn it on (tmux set -g allow-passthrough on) or use --graphics symbols.";
        return nullptr;
    }
    session.writer = std::make_unique<FrameWriter>(session.output);
    session.have_picture = false;
    session.picture_waiting = false;
    session.key_seen = false;
    session.host_waits = false;
    session.drawing_time = {};
    session.short_of_time = false;
    session.unanswered = 0;
    session.answers = session.silent = false;
    session.query_written_ms = -1;
    session.round_trip_ms = 0;
    session.answered_ms = -1;
    session.last_size = {};
    session.input.clear();
    session.suspend_typed = session.keys_gone = false;
    stop_requested = 0;
    continued = 0;
    open_keyboard(session);
    open_output(session);
    // Answers come on the keyboard: without one, nothing is asked.
    session.asks = handover.key_fd >= 0 && answers_queries(environment);
    handover.output_lost = 0;
    handover.mid_frame = 0;
    handover.leaving = 0;
    std::string leave(session.writer->clean_up());
    leave += LEAVE_SCREEN;
    handover.leave_length = std::min(leave.size(), sizeof handover.leave);
    std::memcpy(handover.leave, leave.data(), handover.leave_length);
    static const bool give_back_registered = std::atexit(give_back_at_exit) == 0;
    (void)give_back_registered;
    session.active = true;
    install_signal_handlers(session);
    take(session);
    return terminal;
}

Terminal::Terminal() : session_(std::make_unique<Session>()) {}

Terminal::~Terminal() {
    Session& session = *session_;
    if (!session.active) return;
    leave_screen(session);
    {
        SignalsBlocked blocked;
        give_back(true);
        remove_signal_handlers(session);
    }
    handover.leaving = 0;
    session.active = false;
    session.unsent.clear();
    session.sent = 0;
    session.writer.reset();
    close_descriptors(session);
}

void Terminal::show(const std::uint8_t* picture, const PixelPalette& palette) {
    Session& session = *session_;
    if (!session.active) return;
    std::copy_n(picture, PICTURE_BYTES, session.picture);
    session.palette = palette;
    session.have_picture = true;
    session.picture_waiting = true;
    follow_job_control(session);
    pump(session, !session.host_waits);
}

bool Terminal::key_waiting() {
    Session& session = *session_;
    if (!session.active) return false;
    read_input(session);
    follow_job_control(session);
    pump(session, !session.host_waits);
    return session.key_seen;
}

void Terminal::wait_until(std::chrono::steady_clock::time_point deadline) {
    Session& session = *session_;
    session.host_waits = session.active;
    bool short_of_time = false;
    for (;;) {
        read_input(session);
        follow_job_control(session);
        // A picture is drawn only when there is time for it before the
        // deadline, else the next one takes its place; but never two waits
        // in a row without one for that.
        const bool in_time = std::chrono::steady_clock::now() + session.drawing_time < deadline;
        if (!in_time && session.picture_waiting && session.sent == session.unsent.size() && !answer_awaited(session))
            short_of_time = true;
        pump(session, in_time || session.short_of_time);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            session.short_of_time = short_of_time && session.picture_waiting;
            return;
        }
        // Woken by the deadline, the terminal taking bytes, input, or the
        // time a piece of an answer or an answer itself stops being waited for.
        auto wake = deadline;
        const auto at_ms = [now](long long ms) { return now + std::chrono::milliseconds(ms - monotonic_ms()); };
        if (!session.input.empty()) wake = std::min(wake, at_ms(session.input_since_ms + ANSWER_PIECE_MS));
        if (session.unanswered > 0 && !session.silent && session.query_written_ms >= 0)
            wake = std::min(wake, at_ms(session.query_written_ms + (session.answers ? LOST_ANSWER_MS : FIRST_ANSWER_MS)));
        const auto left = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count());
        const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        pollfd watched[2] = {{handover.out_fd, POLLOUT, 0}, {handover.key_fd, POLLIN, 0}};
        const bool sending = session.active && handover.taken != 0 && handover.output_lost == 0 &&
                             session.sent < session.unsent.size();
        const bool reading = session.active && handover.key_fd >= 0 && !session.keys_gone;
        if (!sending) watched[0].fd = -1;
        if (!reading) watched[1].fd = -1;
        ppoll(watched, 2, &timeout, nullptr);
    }
}

}  // namespace vornikalo::platform::terminal_screen

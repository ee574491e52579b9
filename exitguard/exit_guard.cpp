#include "exitguard/exit_guard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace qv::exitguard {

namespace {

enum class signal_kind {
    ends,  // sent from outside or by the kernel for a limit: waits in a hold, blocked on helpers
    fault, // raised by the instruction itself: can neither wait nor be blocked
    stops, // the terminal stop: the terminal is given back until the program is continued
};

struct ending_signal {
    int number;
    signal_kind kind;
};

// Every signal whose default action ends the program, and the terminal stop.
constexpr std::array<ending_signal, 20> ending_signals = {{
    {SIGINT, signal_kind::ends},    {SIGTERM, signal_kind::ends},  {SIGHUP, signal_kind::ends},
    {SIGQUIT, signal_kind::ends},   {SIGABRT, signal_kind::ends},  {SIGUSR1, signal_kind::ends},
    {SIGUSR2, signal_kind::ends},   {SIGALRM, signal_kind::ends},  {SIGPIPE, signal_kind::ends},
    {SIGVTALRM, signal_kind::ends}, {SIGPROF, signal_kind::ends},  {SIGXCPU, signal_kind::ends},
    {SIGXFSZ, signal_kind::ends},   {SIGSEGV, signal_kind::fault}, {SIGBUS, signal_kind::fault},
    {SIGFPE, signal_kind::fault},   {SIGILL, signal_kind::fault},  {SIGTRAP, signal_kind::fault},
    {SIGSYS, signal_kind::fault},   {SIGTSTP, signal_kind::stops},
}};

// A stack overflow raises SIGSEGV with no stack left to run a handler on; this one is kept apart.
constexpr std::size_t alternate_stack_bytes = 64 * 1024;

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the flags without a lock");

enum work_state : int { slot_free, slot_busy, slot_recorded };

// A slot is recorded only once its descriptor and name are in place; the handler takes a
// recorded slot for itself (busy) before it removes the file, so that a release in between and
// the handler never both act on it.
struct work_slot {
    std::atomic<int> state{slot_free};
    int dir_fd = -1;
    std::array<char, longest_work_name + 1> name{};
};

struct terminal_slot {
    int fd = -1;
    int out_fd = -1;
    termios saved{};
    termios raw{};
    std::array<char, terminal_bytes_room> leave{};
    std::size_t leave_length = 0;
    std::array<char, terminal_bytes_room> enter{};
    std::size_t enter_length = 0;
};

struct exit_guard_state {
    // Two slots, so that the modes are recorded anew (after a resize) into the one the handler
    // is not using; `terminal` says which one holds them, -1 none.
    std::array<terminal_slot, 2> terminals{};
    std::atomic<int> terminal{-1};
    std::array<work_slot, most_work_files> files{};
    std::array<bool, ending_signals.size()> installed{};
    std::array<struct sigaction, ending_signals.size()> previous{};
    bool exit_hook_set = false;
};

exit_guard_state guard;
alignas(16) std::array<char, alternate_stack_bytes> alternate_stack{};

// The signals that wait in a hold and that helper threads never take.
sigset_t held_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const ending_signal& s : ending_signals)
        if (s.kind != signal_kind::fault) sigaddset(&set, s.number);
    return set;
}

void write_bytes(int fd, const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void put_terminal_back() {
    const int current = guard.terminal.load(std::memory_order_acquire);
    if (current < 0) return;
    const terminal_slot& t = guard.terminals[static_cast<std::size_t>(current)];
    write_bytes(t.out_fd, t.leave.data(), t.leave_length);
    ::tcsetattr(t.fd, TCSANOW, &t.saved);
}

void take_terminal_again() {
    const int current = guard.terminal.load(std::memory_order_acquire);
    if (current < 0) return;
    const terminal_slot& t = guard.terminals[static_cast<std::size_t>(current)];
    ::tcsetattr(t.fd, TCSANOW, &t.raw);
    write_bytes(t.out_fd, t.enter.data(), t.enter_length);
}

void remove_work_files_at_signal() {
    for (work_slot& file : guard.files) {
        int expected = slot_recorded;
        if (!file.state.compare_exchange_strong(expected, slot_busy)) continue;
        ::unlinkat(file.dir_fd, file.name.data(), 0);
    }
}

extern "C" void on_ending_signal(int signal_number, siginfo_t* info, void* context);

void set_default_action(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

void set_guard_action(int signal_number) {
    struct sigaction action {};
    action.sa_sigaction = on_ending_signal;
    // Nothing else interrupts the clean-up; interrupted reads and writes start again.
    sigemptyset(&action.sa_mask);
    for (const ending_signal& s : ending_signals) sigaddset(&action.sa_mask, s.number);
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    ::sigaction(signal_number, &action, nullptr);
}

void unblock(int signal_number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Async-signal-safe calls only (write, tcsetattr, unlinkat, sigaction, sigemptyset, sigaddset,
// pthread_sigmask, raise) and lock-free atomics on storage prepared beforehand.
extern "C" void on_ending_signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    put_terminal_back();
    const bool stops = signal_number == SIGTSTP;
    if (!stops) remove_work_files_at_signal();
    // A fault raised by an instruction (not sent: si_code above 0) and taken over from a
    // sanitizer's or a fuzzer's handler goes back to it: the instruction runs again as the
    // handler returns, and that handler reports where it was. A fault sent by kill ends the
    // program by its signal, as any ending signal does.
    const bool raised_by_instruction = info != nullptr && info->si_code > 0;
    for (std::size_t i = 0; raised_by_instruction && i < ending_signals.size(); ++i) {
        if (ending_signals[i].number != signal_number) continue;
        const struct sigaction& previous = guard.previous[i];
        const bool plain = (previous.sa_flags & SA_SIGINFO) == 0;
        if (ending_signals[i].kind == signal_kind::fault &&
            !(plain && previous.sa_handler == SIG_DFL)) {
            ::sigaction(signal_number, &previous, nullptr);
            errno = saved_errno;
            return;
        }
    }
    set_default_action(signal_number);
    unblock(signal_number);
    ::raise(signal_number);
    // Only a stop comes back here, once the program is continued; a fault raised again is
    // delivered as the handler returns.
    if (stops) {
        set_guard_action(signal_number);
        take_terminal_again();
    }
    errno = saved_errno;
}

// A sanitizer sets up its own alternate stack; that one stays.
void prepare_alternate_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    stack_t ours{};
    ours.ss_sp = alternate_stack.data();
    ours.ss_size = alternate_stack.size();
    ::sigaltstack(&ours, nullptr);
}

// A signal is the guard's while its action is the default one. A fault is taken over from any
// handler but "ignore" too: a sanitizer's would end the program without giving the terminal
// back or removing the work files, so the guard puts them right first and then hands the fault
// back to that handler.
bool guard_takes(const ending_signal& s, struct sigaction& current) {
    if (::sigaction(s.number, nullptr, &current) != 0) return false;
    const bool plain = (current.sa_flags & SA_SIGINFO) == 0;
    if (plain && current.sa_handler == SIG_IGN) return false;
    return s.kind == signal_kind::fault || (plain && current.sa_handler == SIG_DFL);
}

extern "C" void remove_work_files_at_exit() {
    remove_work_files();
}

std::size_t copy_bytes(std::string_view bytes, std::array<char, terminal_bytes_room>& into) {
    if (bytes.size() > into.size()) return 0;
    std::copy(bytes.begin(), bytes.end(), into.begin());
    return bytes.size();
}

void free_slot(work_slot& file) {
    if (file.dir_fd >= 0) ::close(file.dir_fd);
    file.dir_fd = -1;
    file.name[0] = '\0';
    file.state.store(slot_free, std::memory_order_release);
}

} // namespace

void install_exit_guard() {
    if (!guard.exit_hook_set) {
        guard.exit_hook_set = std::atexit(remove_work_files_at_exit) == 0;
    }
    prepare_alternate_stack();
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        if (guard.installed[i]) continue;
        if (!guard_takes(ending_signals[i], guard.previous[i])) continue;
        set_guard_action(ending_signals[i].number);
        guard.installed[i] = true;
    }
}

void record_terminal(const terminal_modes& modes) {
    const int next = guard.terminal.load() == 0 ? 1 : 0;
    terminal_slot& t = guard.terminals[static_cast<std::size_t>(next)];
    t.fd = modes.fd;
    t.out_fd = modes.out_fd;
    t.saved = modes.saved;
    t.raw = modes.raw;
    t.leave_length = copy_bytes(modes.leave_bytes, t.leave);
    t.enter_length = copy_bytes(modes.enter_bytes, t.enter);
    guard.terminal.store(next, std::memory_order_release);
}

void release_terminal() {
    guard.terminal.store(-1, std::memory_order_seq_cst);
}

int record_work_file(int dir_fd, std::string_view name) {
    if (dir_fd < 0 || name.empty() || name.size() > longest_work_name ||
        name.find('\0') != std::string_view::npos) {
        if (dir_fd >= 0) ::close(dir_fd);
        return -1;
    }
    for (std::size_t i = 0; i < guard.files.size(); ++i) {
        work_slot& file = guard.files[i];
        int expected = slot_free;
        if (!file.state.compare_exchange_strong(expected, slot_busy)) continue;
        file.dir_fd = dir_fd;
        std::copy(name.begin(), name.end(), file.name.begin());
        file.name[name.size()] = '\0';
        file.state.store(slot_recorded, std::memory_order_release);
        return static_cast<int>(i);
    }
    if (dir_fd >= 0) ::close(dir_fd);
    return -1;
}

void release_work_file(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= guard.files.size()) return;
    work_slot& file = guard.files[static_cast<std::size_t>(slot)];
    // Taken from the handler first. A handler that took it already (on a helper thread that
    // faulted) is removing the file with its directory's descriptor, which must stay open: the
    // program is ending.
    const int was = file.state.exchange(slot_busy);
    if (was == slot_free) file.state.store(slot_free);
    if (was != slot_recorded) return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    free_slot(file);
}

void remove_work_files() {
    for (work_slot& file : guard.files) {
        int expected = slot_recorded;
        if (!file.state.compare_exchange_strong(expected, slot_busy)) continue;
        ::unlinkat(file.dir_fd, file.name.data(), 0);
        free_slot(file);
    }
}

void release_work_files() {
    for (std::size_t i = 0; i < guard.files.size(); ++i) release_work_file(static_cast<int>(i));
}

signal_hold::signal_hold() {
    const sigset_t held = held_signals();
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

signal_hold::~signal_hold() {
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void block_ending_signals() {
    const sigset_t held = held_signals();
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

std::thread start_helper_thread(void (*body)()) {
    // The thread inherits the mask of the hold.
    signal_hold hold;
    return std::thread([body] {
        block_ending_signals();
        body();
    });
}

void exit_guard_reset() {
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        if (guard.installed[i]) ::sigaction(ending_signals[i].number, &guard.previous[i], nullptr);
        guard.installed[i] = false;
    }
    release_terminal();
    release_work_files();
}

} // namespace qv::exitguard

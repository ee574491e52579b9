#include "converter/signal_guard.h"

#include "hostdos/work_file_guard.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <unistd.h>

namespace qv::converter {

namespace {

// Every signal whose default action ends the program, the ones a fault raises included, and the
// terminal stop, which must give the terminal back while the program waits to be continued.
constexpr std::array guarded_signals = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM,
    SIGPROF, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,  SIGTSTP};

// A stack overflow raises SIGSEGV with no stack left to run a handler on; this one is kept apart.
constexpr std::size_t alternate_stack_bytes = 64 * 1024;

// The handler reads only this: flags set last when guarding and first when releasing, and
// settings and a path prepared beforehand, since it may run between any two instructions.
struct signal_guard_state {
    volatile std::sig_atomic_t terminal_guarded = 0;
    int terminal_fd = -1;
    termios saved{};
    termios raw{};
    volatile std::sig_atomic_t file_guarded = 0;
    std::array<char, 4096> file_path{};
    bool work_files_guarded = false;
    std::array<bool, guarded_signals.size()> installed{};
};

signal_guard_state guard;
alignas(16) std::array<char, alternate_stack_bytes> alternate_stack{};

extern "C" void on_guarded_signal(int signal_number);

void set_action(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Nothing else interrupts the clean-up; interrupted writes to the console start again.
    sigemptyset(&action.sa_mask);
    for (int other : guarded_signals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART | (handler == SIG_DFL ? 0 : SA_ONSTACK);
    sigaction(signal_number, &action, nullptr);
}

// Async-signal-safe calls only: tcsetattr, unlink, unlinkat, sigaction, sigprocmask, raise.
extern "C" void on_guarded_signal(int signal_number) {
    int saved_errno = errno;
    if (guard.terminal_guarded != 0) tcsetattr(guard.terminal_fd, TCSANOW, &guard.saved);
    bool stops = signal_number == SIGTSTP;
    if (!stops && guard.file_guarded != 0) {
        guard.file_guarded = 0;
        unlink(guard.file_path.data());
    }
    if (!stops) hostdos::remove_work_files_at_signal();
    set_action(signal_number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
    // Only a stop comes back here, once the program is continued: raw reads go on.
    set_action(signal_number, on_guarded_signal);
    if (guard.terminal_guarded != 0) tcsetattr(guard.terminal_fd, TCSANOW, &guard.raw);
    errno = saved_errno;
}

// A sanitizer sets up its own alternate stack; that one stays.
void prepare_alternate_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    stack_t ours{};
    ours.ss_sp = alternate_stack.data();
    ours.ss_size = alternate_stack.size();
    sigaltstack(&ours, nullptr);
}

bool default_action(int signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) return false;
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

void install_handlers() {
    prepare_alternate_stack();
    for (std::size_t i = 0; i < guarded_signals.size(); ++i) {
        if (guard.installed[i] || !default_action(guarded_signals[i])) continue;
        set_action(guarded_signals[i], on_guarded_signal);
        guard.installed[i] = true;
    }
}

void remove_handlers() {
    for (std::size_t i = 0; i < guarded_signals.size(); ++i) {
        if (!guard.installed[i]) continue;
        set_action(guarded_signals[i], SIG_DFL);
        guard.installed[i] = false;
    }
}

void update_handlers() {
    if (guard.terminal_guarded != 0 || guard.file_guarded != 0 || guard.work_files_guarded ||
        hostdos::work_files_kept()) {
        install_handlers();
    } else {
        remove_handlers();
    }
}

} // namespace

void guard_terminal(int fd, const termios& saved, const termios& raw) {
    guard.terminal_guarded = 0;
    guard.terminal_fd = fd;
    guard.saved = saved;
    guard.raw = raw;
    guard.terminal_guarded = 1;
    update_handlers();
}

void release_terminal() {
    guard.terminal_guarded = 0;
    update_handlers();
}

bool guard_file(std::string_view host_path) {
    guard.file_guarded = 0;
    if (host_path.empty() || host_path.size() >= guard.file_path.size()) {
        update_handlers();
        return false;
    }
    host_path.copy(guard.file_path.data(), host_path.size());
    guard.file_path[host_path.size()] = '\0';
    guard.file_guarded = 1;
    update_handlers();
    return true;
}

void release_file() {
    guard.file_guarded = 0;
    update_handlers();
}

void guard_work_files() {
    guard.work_files_guarded = true;
    update_handlers();
}

void release_work_files() {
    guard.work_files_guarded = false;
    update_handlers();
}

void signal_guard_reset() {
    guard.terminal_guarded = 0;
    guard.file_guarded = 0;
    guard.work_files_guarded = false;
    remove_handlers();
    guard.terminal_fd = -1;
    guard.file_path.fill('\0');
}

} // namespace qv::converter

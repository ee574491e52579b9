/*
 * Keeps work files in a few fixed slots, so that a signal handler can unlink them without
 * allocating or locking. guard_work_file fills a free slot and takes over the directory's
 * descriptor, and release_work_file empties it again. on_ending_signal removes what is still kept
 * and then lets the signal end the program. Main code and handler meet only at the kept flag,
 * whose order against the other fields the signal fences hold.
 */
#include "hostdos/work_file_guard.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qv::hostdos {

namespace {

// installed and previous are indexed by position in this list.
constexpr std::array handled_signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,  SIGUSR1,
                                        SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM};

// The handler reads only `kept`, set last when guarding and cleared first when releasing.
struct guarded_file {
    volatile std::sig_atomic_t kept = 0;
    int dir_fd = -1;
    std::array<char, 256> host_name{};
    std::array<char, 128> dos_path{};
};

struct work_file_guard_state {
    std::array<guarded_file, most_guarded_work_files> files{};
    std::array<bool, handled_signals.size()> installed{};
    std::array<struct sigaction, handled_signals.size()> previous{};
};

work_file_guard_state guard;

bool copy_text(std::string_view text, char* dest, std::size_t size) {
    // The ending zero needs a byte, so the longest host name is 255 bytes and the longest DOS path
    // 127.
    if (text.empty() || text.size() >= size) return false;
    text.copy(dest, text.size());
    dest[text.size()] = '\0';
    return true;
}

bool same_path(const guarded_file& file, std::string_view dos_path) {
    return std::string_view(file.dos_path.data()) == dos_path;
}

void release(guarded_file& file) {
    // Cleared before the close: a signal in between would otherwise unlink through a descriptor
    // already closed. The fence keeps the compiler from swapping the two.
    file.kept = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (file.dir_fd >= 0) ::close(file.dir_fd);
    file.dir_fd = -1;
    file.dos_path.fill('\0');
}

// Async-signal-safe calls only: unlinkat, signal, sigprocmask, raise.
extern "C" void on_ending_signal(int signal_number) {
    int saved_errno = errno;
    remove_work_files_at_signal();
    ::signal(signal_number, SIG_DFL);
    // A signal is blocked while its handler runs, so raise alone would leave it pending.
    // Unblocked, and with the default action back, it ends the program with that signal's own
    // status.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal_number);
    errno = saved_errno;
}

} // namespace

bool guard_work_file(int dir_fd, std::string_view host_name, std::string_view dos_path) {
    // One path thus never holds two slots, and its old slot is free for the new file even when the
    // table was full.
    release_work_file(dos_path);
    for (guarded_file& file : guard.files) {
        if (file.kept != 0) continue;
        // A name too long for this slot fits no other, so the search stops. kept is still 0, and
        // the handler passes over the half-filled slot.
        if (!copy_text(host_name, file.host_name.data(), file.host_name.size()) ||
            !copy_text(dos_path, file.dos_path.data(), file.dos_path.size()))
            break;
        file.dir_fd = dir_fd;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        file.kept = 1;
        return true;
    }
    if (dir_fd >= 0) ::close(dir_fd);
    return false;
}

void release_work_file(std::string_view dos_path) {
    for (guarded_file& file : guard.files) {
        if (file.kept != 0 && same_path(file, dos_path)) release(file);
    }
}

void remove_work_files_at_signal() {
    for (guarded_file& file : guard.files) {
        if (file.kept == 0) continue;
        file.kept = 0;
        ::unlinkat(file.dir_fd, file.host_name.data(), 0);
    }
}

bool work_files_kept() {
    for (const guarded_file& file : guard.files) {
        if (file.kept != 0) return true;
    }
    return false;
}

void install_work_file_signal_handlers() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        // Asking again would overwrite the saved action with this handler, and the reset could no
        // longer restore the earlier one.
        if (guard.installed[i]) continue;
        struct sigaction& previous = guard.previous[i];
        if (::sigaction(handled_signals[i], nullptr, &previous) != 0) continue;
        // With SA_SIGINFO set the action lies in sa_sigaction, so the flag is tested before
        // sa_handler is looked at.
        if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        // With the others blocked, a second signal cannot cut the removal short.
        for (int other : handled_signals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        guard.installed[i] = ::sigaction(handled_signals[i], &action, nullptr) == 0;
    }
}

void work_file_guard_reset() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        if (guard.installed[i]) ::sigaction(handled_signals[i], &guard.previous[i], nullptr);
        guard.installed[i] = false;
    }
    // Slots never used pass through as well; their dir_fd of -1 closes nothing.
    for (guarded_file& file : guard.files) release(file);
}

} // namespace qv::hostdos

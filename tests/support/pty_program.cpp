/*
 * Runs a child on a pseudo-terminal and gathers what it shows in pty_child::output. start_on_pty
 * opens the terminal and forks; the read and wait functions then drain the master side, and
 * close_pty_child releases what remains. A pid of -1 means there is no child left to wait for or
 * kill.
 */
#include "pty_program.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace qv::test {

namespace {

constexpr std::chrono::seconds pty_limit{10};

// Resetting to -1 makes a second close harmless.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

pty_child start_on_pty(unsigned short rows, unsigned short columns,
                       const std::map<std::string, std::string>& env,
                       const std::function<int(int results_fd)>& body) {
    pty_child child;
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    if (::openpty(&child.master, &child.slave, nullptr, nullptr, &size) != 0) return child;
    ::tcgetattr(child.slave, &child.modes_before);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(child.master);
        ::close(pipe_fds[0]);
        // login_tty closes the descriptor it is given after making it the standard streams, so it
        // gets a duplicate.
        const int slave = ::dup(child.slave);
        if (::login_tty(slave) != 0) ::_exit(90);
        ::close(child.slave);
        ::clearenv();
        ::setenv("PATH", "/usr/bin:/bin", 1);
        // These are set after PATH with overwriting on, so a PATH in env replaces the default.
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        ::_exit(body(pipe_fds[1]));
    }
    ::close(pipe_fds[1]);
    // The parent's write end is closed by now, so reading results can reach end of file once the
    // child's side is gone.
    child.results = pipe_fds[0];
    return child;
}

void read_pty(pty_child& child, int timeout_ms) {
    pollfd fd{child.master, POLLIN, 0};
    // A timeout or a poll error leaves the output unchanged.
    if (::poll(&fd, 1, timeout_ms) <= 0) return;
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(child.master, buffer.data(), buffer.size());
    if (n > 0) child.output.append(buffer.data(), static_cast<std::size_t>(n));
}

bool read_pty_until(pty_child& child, const std::function<bool(const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + pty_limit;
    // Output already gathered is tested before any reading, so text that arrived earlier counts at
    // once.
    while (!done(child.output)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        read_pty(child, 50);
    }
    return true;
}

// Passing the output's earlier length as `from` waits for a new occurrence of text that has
// already been shown.
bool read_pty_until(pty_child& child, std::string_view text, std::size_t from) {
    return read_pty_until(child, [&](const std::string& output) {
        return output.find(text, from) != std::string::npos;
    });
}

bool write_to_pty(const pty_child& child, std::string_view bytes) {
    return ::write(child.master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Polls with WNOHANG rather than blocking, because the terminal must be drained meanwhile: a child
// stuck writing to a full terminal would never end.
bool wait_for_pty_child(pty_child& child, int& status) {
    status = 0;
    const auto deadline = std::chrono::steady_clock::now() + pty_limit;
    for (;;) {
        if (::waitpid(child.pid, &status, WNOHANG) == child.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            child.pid = -1;
            return false;
        }
        read_pty(child, 20);
    }
    // The process has been reaped and its number may be reused, so close_pty_child must not signal
    // it.
    child.pid = -1;
    // What the child wrote just before it ended.
    for (int i = 0; i < 5; ++i) read_pty(child, 10);
    return true;
}

void close_pty_child(pty_child& child) {
    // The pid > 0 test matters because kill with -1 would signal every process it may reach.
    // waitpid returns 0 only for a child still running, and reaps one that has ended.
    if (child.pid > 0 && ::waitpid(child.pid, nullptr, WNOHANG) == 0) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
    }
    child.pid = -1;
    close_fd(child.master);
    close_fd(child.slave);
    close_fd(child.results);
}

pty_run run_on_pty(unsigned short rows, unsigned short columns,
                   const std::map<std::string, std::string>& env,
                   const std::vector<std::string>& argv) {
    // Made before the fork: the child only calls execv.
    std::vector<char*> args;
    // These pointers borrow from argv's strings, which outlive the fork.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pty_run run;
    pty_child child = start_on_pty(rows, columns, env, [&args](int) {
        ::execv(args[0], args.data());
        // Reached only when execv fails; the caller then finds exit code 127 in status.
        return 127;
    });
    if (child.pid == -1) return run;
    run.ended = wait_for_pty_child(child, run.status);
    close_pty_child(child);
    run.output = child.output;
    return run;
}

} // namespace qv::test

/*
 * Forks a child on three pipes and serves them from one poll loop, so that neither process waits
 * for ever on a full pipe while the other does the same. The loop ends when both output pipes
 * reach their end or the deadline passes; then the child is reaped and its status decoded.
 * `capture` runs a shell on top of this, and `wait_for` is a separate polling helper.
 */
#include "run_program.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::test {

namespace {

// The -1 left behind makes a second call harmless; for `in_pipe[1]` it also tells the poll loop
// that no input is left to send.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

} // namespace

program_result run_program(const std::string& path, const std::map<std::string, std::string>& env,
                           const std::string& input, const std::string& cwd, int limit_seconds) {
    return run_program_with_args(path, {}, env, input, cwd, limit_seconds);
}

program_result run_program_with_args(const std::string& path, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env,
                                     const std::string& input, const std::string& cwd,
                                     int limit_seconds) {
    program_result result;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(limit_seconds);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    // Built before the fork: the child only calls what is safe there.
    std::vector<std::string> strings;
    if (env.find("PATH") == env.end()) strings.push_back("PATH=/usr/bin:/bin");
    for (const auto& [k, v] : env) strings.push_back(k + "=" + v);
    // These pointers, like those in `argv`, point into the strings themselves, so neither vector
    // of strings may change after this.
    std::vector<char*> envp;
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must drop its own copy of the input's write end, or its standard input would
        // never reach end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // 126 stands for a directory that could not be entered, 127 for a failed exec; both arrive
        // as ordinary exit codes. `_exit` keeps the child from flushing stdio buffers copied from
        // the test.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With a write end of the output pipes still open here, the reads below would never see end of
    // file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A program that stops reading early must not end the test by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    if (input.empty()) close_fd(in_pipe[1]);
    // Writable means only that there is some room: a blocking write of a long input could stall
    // here while the child waits for its output to be drained.
    if (in_pipe[1] >= 0) fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        std::vector<pollfd> fds;
        if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
        if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
        if (in_pipe[1] >= 0) fds.push_back({in_pipe[1], POLLOUT, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready =
            left.count() <= 0 ? 0 : poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Reached by poll's timeout or a deadline already past. Output collected so far stays in
        // the result.
        if (ready == 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
        }
        if (ready <= 0) break;
        for (auto& p : fds) {
            if (p.fd == in_pipe[1] && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
                ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                const bool again = n < 0 && (errno == EAGAIN || errno == EINTR);
                // A full pipe is tried again in the next round. Any other error, such as EPIPE
                // from a program that closed its input, drops the rest; closing after the last
                // byte gives the child end of file.
                if ((n < 0 && !again) || written == input.size()) close_fd(in_pipe[1]);
            } else if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                std::array<char, 65536> buf;
                ssize_t n = read(p.fd, buf.data(), buf.size());
                std::string& target = p.fd == out_pipe[0] ? result.out : result.err;
                // A hang-up can come with bytes still in the pipe, so only a read of 0 or a real
                // error closes the stream.
                if (n > 0)
                    target.append(buf.data(), static_cast<std::size_t>(n));
                else if (n < 0 && errno == EINTR)
                    continue;
                else if (p.fd == out_pipe[0])
                    out_open = false;
                else
                    err_open = false;
            }
        }
    }
    close_fd(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A run killed at the time limit gives 128 + 9 = 137, with `signal` 9.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::string capture(const std::string& command) {
    // The command is the shell's standard input, so its quotes need no further escaping; standard
    // error and the exit status are dropped.
    return run_program("/bin/sh", {}, command + "\n").out;
}

bool wait_for(const std::function<bool()>& ready, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One more call after the time is up catches a change during the last sleep, and makes 0
    // seconds still ask once.
    return ready();
}

} // namespace qv::test

#include "converter_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int timeout_ms = 30000;

void drain(int fd, std::string& into, bool& open) {
    char chunk[65536];
    ssize_t count = read(fd, chunk, sizeof chunk);
    if (count > 0) {
        into.append(chunk, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
        open = false;
    }
}

} // namespace

converter_result run_converter_binary(const std::string& input,
                                      const std::vector<environment_change>& environment) {
    converter_result result;
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        for (const auto& [name, value] : environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        execl(QV_CONVERTER_BIN, QV_CONVERTER_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // The answers go in while the output comes out, so that long input cannot block either side.
    std::signal(SIGPIPE, SIG_IGN);
    fcntl(in_pipe[1], F_SETFL, fcntl(in_pipe[1], F_GETFL) | O_NONBLOCK);
    int in_fd = in_pipe[1];
    std::size_t sent = 0;
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }

    bool out_open = true;
    bool err_open = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out_open || err_open) {
        pollfd fds[3] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                         {err_open ? err_pipe[0] : -1, POLLIN, 0},
                         {in_fd, POLLOUT, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(fds, 3, static_cast<int>(left.count())) == 0) {
            kill(child, SIGKILL);
            break;
        }
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP)) != 0)
            drain(out_pipe[0], result.console, out_open);
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP)) != 0)
            drain(err_pipe[0], result.errors, err_open);
        if (in_fd >= 0 && fds[2].revents != 0) {
            // The program may end before it has read everything: its end of the pipe closes.
            bool done = (fds[2].revents & POLLOUT) == 0;
            if (!done) {
                ssize_t put = write(in_fd, input.data() + sent, input.size() - sent);
                if (put > 0) sent += static_cast<std::size_t>(put);
                done = sent == input.size() || (put < 0 && errno != EAGAIN && errno != EINTR);
            }
            if (done) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-conv-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

temp_dir::~temp_dir() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A child process on a pseudo-terminal of its own, as a person at a terminal would run it: the
// test types into the terminal, reads what the child shows and sees how it ends.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace qv::test {

struct pty_child {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;         // kept open here to read the terminal's modes after the child is gone
    int results = -1;       // the read end of a pipe the child may report findings on
    std::string output;     // what the child has shown so far
    termios modes_before{}; // the terminal's modes as made, before the child could change them
};

// Runs `body` in a child whose controlling terminal and standard streams are a new
// rows x columns pseudo-terminal, with the environment `env` and PATH only; the child exits
// with what `body` returns, and `body` gets the write end of the results pipe. pid stays -1
// when no terminal or process could be had.
pty_child start_on_pty(unsigned short rows, unsigned short columns,
                       const std::map<std::string, std::string>& env,
                       const std::function<int(int results_fd)>& body);

// Adds what the child shows within `timeout_ms` to its output.
void read_pty(pty_child& child, int timeout_ms);
// Reads until `done(output)` holds; false after ten seconds.
bool read_pty_until(pty_child& child, const std::function<bool(const std::string&)>& done);
// Reads until `text` stands in the output at or after `from`.
bool read_pty_until(pty_child& child, std::string_view text, std::size_t from = 0);
// Types `bytes` into the terminal; false when they could not all be written.
bool write_to_pty(const pty_child& child, std::string_view bytes);
// Waits for the child to end, reading what it still shows, and gives its wait status; after
// ten seconds it is killed and false returned.
bool wait_for_pty_child(pty_child& child, int& status);
// Kills a child still running and closes the terminal and the results pipe.
void close_pty_child(pty_child& child);

// A program (argv[0] its path) run to its end on a rows x columns pseudo-terminal: what it
// showed and its wait status. ended is false when it could not be started or was killed after
// ten seconds.
struct pty_run {
    bool ended = false;
    int status = 0;
    std::string output;
};
pty_run run_on_pty(unsigned short rows, unsigned short columns,
                   const std::map<std::string, std::string>& env,
                   const std::vector<std::string>& argv);

} // namespace qv::test

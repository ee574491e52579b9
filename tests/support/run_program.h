// Runs a built program as its own process: an environment of the test's choosing, standard
// input from a string, standard output and error captured, and its exit status.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

struct program_result {
    int exit_code = -1; // its exit status, or 128 + the signal that ended it
    int signal = 0;     // the signal that ended it, if one did
    std::string out;
    std::string err;
    bool timed_out = false; // killed after the time limit
    double seconds = 0;     // real time from start to end
};

// The environment is `env` and PATH=/usr/bin:/bin (unless `env` sets PATH), nothing inherited, so
// that no variable of the person running the tests reaches the program. `cwd` empty: the tests' own
// directory. A program still running after `limit_seconds` is killed, so that a hang fails the test
// instead of stopping the suite.
program_result run_program(const std::string& path, const std::map<std::string, std::string>& env,
                           const std::string& input = "", const std::string& cwd = "",
                           int limit_seconds = 60);
// The same with a command line: `args` follow the program's path as its arguments.
program_result run_program_with_args(const std::string& path, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env,
                                     const std::string& input = "", const std::string& cwd = "",
                                     int limit_seconds = 60);

// What a shell command prints on standard output.
std::string capture(const std::string& command);
// Polls `ready` every tenth of a second for at most `seconds`; its last answer.
bool wait_for(const std::function<bool()>& ready, int seconds);

} // namespace qv::test

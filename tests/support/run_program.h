// Runs a built program with a clean environment of our choosing, standard input from a string.
#pragma once

#include <map>
#include <string>

struct program_result {
    int exit_code = -1;
    std::string out;
    std::string err;
    bool timed_out = false; // killed after the time limit
    double seconds = 0;     // real time from start to end
};

// A program still running after `limit_seconds` is killed, so that a hang fails the test
// instead of stopping the suite.
program_result run_program(const std::string& path, const std::map<std::string, std::string>& env,
                           const std::string& input = "", const std::string& cwd = "",
                           int limit_seconds = 60);

// The last screen dump of a QV_SCREEN file: its 25 text lines and 25 attribute lines.
struct screen_dump {
    std::string header;
    std::string lines[25];
    std::string attributes[25];
};
bool last_screen_dump(const std::string& dump_file_text, screen_dump& dump);
int count_screen_dumps(const std::string& dump_file_text);

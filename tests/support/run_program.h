// Runs a built program with a clean environment of our choosing, standard input from a string.
#pragma once

#include <map>
#include <string>

struct program_result {
    int exit_code = -1;
    std::string out;
    std::string err;
};

program_result run_program(const std::string& path, const std::map<std::string, std::string>& env,
                           const std::string& input = "", const std::string& cwd = "");

// The last screen dump of a QV_SCREEN file: its 25 text lines and 25 attribute lines.
struct screen_dump {
    std::string header;
    std::string lines[25];
    std::string attributes[25];
};
bool last_screen_dump(const std::string& dump_file_text, screen_dump& dump);
int count_screen_dumps(const std::string& dump_file_text);

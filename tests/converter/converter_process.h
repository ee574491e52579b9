// Test helper: runs the IR-TO-QV binary with standard input from a pipe, on a temporary
// directory mounted as C: holding IR and QV, and collects what it wrote.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct converter_result {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string console;
    std::string errors;
};

// Environment changes: a variable with a value is set, one without is removed.
using environment_change = std::pair<std::string, std::optional<std::string>>;

converter_result run_converter_binary(const std::string& input,
                                      const std::vector<environment_change>& environment);

// A fresh directory under the system's temporary directory, removed at the end.
struct temp_dir {
    std::filesystem::path path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::optional<std::string> read_file(const std::filesystem::path& path);

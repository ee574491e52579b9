// The IR-TO-QV binary run with its answers on a pipe and the environment it needs, over the
// shared program runner; and the file helpers the converter's tests read best.
#pragma once

#include "run_program.h"
#include "temp_dir.h"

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

// A variable with a value is set; one without stays unset. Nothing else is inherited.
using environment_change = std::pair<std::string, std::optional<std::string>>;

converter_result run_converter_binary(const std::string& input,
                                      const std::vector<environment_change>& environment);

using qv::test::temp_dir;
using qv::test::write_file;

// The whole file, or nothing when there is no such file.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
    return qv::test::read_file_if_present(path);
}

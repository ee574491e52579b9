// The file side of the disk tools: a source read whole, an output replaced whole, and the
// command line SOURCE OUTPUT that every source compiler shares.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/compile_result.h"

namespace qv::tools {

bool read_source_file(const std::filesystem::path& path, std::string& bytes);

// Written beside the target and renamed over it, so that a reader never sees half a file and a
// failure leaves the old file. False after reporting on standard error.
bool write_disk_file(const std::filesystem::path& output, std::string_view bytes);

// `tool SOURCE OUTPUT`: compiles the source and writes the output, or names the source line and
// the rule broken on standard error and leaves OUTPUT as it was. The exit status: 0 written,
// 1 refused or failed, 2 wrong arguments.
int run_source_compiler(int argc, char** argv, const char* tool,
                        compile_result (*compile)(std::string_view source));

} // namespace qv::tools

// The two questions every Linux program answers, --help and --version, for programs that are
// DOS programs otherwise and ignore the rest of their command line.
#pragma once

#include <string_view>

namespace qv::hostdos {

enum class info_request { none, help, version };

// The first of --help and --version decides; every other argument is ignored, as DOS ignores
// what a program does not read.
info_request find_info_request(int argc, char** argv);

// Writes `text` to standard output: 0, or 1 (with a word on standard error, naming `program`)
// when standard output would not take it.
int answer_info_request(std::string_view text, std::string_view program);

} // namespace qv::hostdos

// What a disk compiler hands back: the file's bytes, or a refusal that names the rule broken and
// the source line it concerns (0 when no single line is to blame).
#pragma once

#include <string>
#include <utility>

namespace qv::tools {

struct compile_result {
    bool ok = false;
    std::string bytes;
    int line = 0;
    std::string error;
};

inline compile_result refuse_source(int line, std::string error) {
    compile_result r;
    r.line = line;
    r.error = std::move(error);
    return r;
}

inline compile_result accept_source(std::string bytes = {}) {
    compile_result r;
    r.ok = true;
    r.bytes = std::move(bytes);
    return r;
}

} // namespace qv::tools

/*
 * Ties the platform trace to an object's lifetime: it is opened on a fresh temporary path, and
 * lines reads that file anew on every call.
 */
#include "trace_capture.h"

#include "platform/trace.h"
#include "temp_dir.h"

#include <fstream>

namespace qv::test {

trace_capture::trace_capture() : path(unique_temp_path("qv-trace-")) {
    qv::platform::trace_open(path.c_str());
}

trace_capture::~trace_capture() {
    // Closed before its file goes; the error code keeps a failed removal from throwing out of the
    // destructor.
    qv::platform::trace_close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::vector<std::string> trace_capture::lines() const {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> trace_capture::lines_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : lines())
        if (line.starts_with(prefix)) out.push_back(line);
    return out;
}

} // namespace qv::test

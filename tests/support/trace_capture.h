// Records the platform trace of a test in a temporary file, removed at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

struct trace_capture {
    std::filesystem::path path;
    trace_capture();
    ~trace_capture();
    trace_capture(const trace_capture&) = delete;
    trace_capture& operator=(const trace_capture&) = delete;
    std::vector<std::string> lines() const;
    std::vector<std::string> lines_starting(const std::string& prefix) const;
};

} // namespace qv::test

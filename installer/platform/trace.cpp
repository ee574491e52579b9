#include "platform/trace.h"

#include <cstdio>

namespace qv::platform {

namespace {
struct trace_state {
    std::FILE* file = nullptr;
};
trace_state trace;
} // namespace

void trace_open(const char* path) {
    trace_close();
    if (path == nullptr || *path == '\0') return;
    trace.file = std::fopen(path, "a");
}

void trace_close() {
    if (trace.file != nullptr) std::fclose(trace.file);
    trace.file = nullptr;
}

bool trace_enabled() {
    return trace.file != nullptr;
}

void trace_line(std::string_view line) {
    if (trace.file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), trace.file);
    std::fputc('\n', trace.file);
    // Each event reaches the file at once, so a run that ends abruptly still shows its trace.
    std::fflush(trace.file);
}

} // namespace qv::platform

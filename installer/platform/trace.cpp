#include "platform/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/append_file.h"
#include "platform/dos.h"
#include "platform/exit_status.h"

namespace qv::platform {

namespace {

struct trace_state {
    std::FILE* file = nullptr;
    std::string path;
    int failed_errno = 0; // set when a line or the close failed
};
trace_state trace;

// The file is shut at once, so that the end of the run it causes writes no further line.
void fail_trace(int error) {
    trace.failed_errno = error != 0 ? error : EIO;
    if (trace.file != nullptr) std::fclose(trace.file);
    trace.file = nullptr;
}

} // namespace

bool trace_open(const char* path, std::string* problem) {
    trace_close();
    if (path == nullptr || *path == '\0') return true;
    std::string reason;
    trace.file = open_for_appending(path, reason);
    if (trace.file == nullptr) {
        if (problem != nullptr) *problem = reason;
        return false;
    }
    trace.path = path;
    return true;
}

void trace_close() {
    if (trace.file != nullptr) std::fclose(trace.file);
    trace = trace_state{};
}

bool trace_enabled() {
    return trace.file != nullptr;
}

void trace_line(std::string_view line) {
    if (trace.file == nullptr) return;
    errno = 0;
    std::fwrite(line.data(), 1, line.size(), trace.file);
    std::fputc('\n', trace.file);
    // Each event reaches the file at once, so a run that ends abruptly still shows its trace.
    if (std::fflush(trace.file) != 0 || std::ferror(trace.file) != 0) {
        fail_trace(errno);
        program_end(exit_output_failed);
    }
}

bool trace_finish() {
    if (trace.file != nullptr) {
        errno = 0;
        const bool closed = std::fclose(trace.file) == 0;
        trace.file = nullptr;
        if (!closed) trace.failed_errno = errno != 0 ? errno : EIO;
    }
    const bool good = trace.failed_errno == 0;
    if (!good)
        std::fprintf(stderr, "installer: QV_TRACE: cannot write %s: %s\n", trace.path.c_str(),
                     std::strerror(trace.failed_errno));
    trace = trace_state{};
    return good;
}

} // namespace qv::platform

// The platform event trace (QV_TRACE): one event a line, appended.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// Opens the trace for appending; nullptr or "": no trace. False, with the reason in `problem`,
// when the file cannot be opened for appending.
bool trace_open(const char* path, std::string* problem = nullptr);
void trace_close(); // no checks: a test's or a rebuild's clean slate
bool trace_enabled();
// A line that cannot be written ends the run (exit_output_failed); the trace stays shut.
void trace_line(std::string_view line);
// Closes the trace at program end; false, with the reason on standard error, when a line or
// the close failed.
bool trace_finish();

} // namespace qv::platform

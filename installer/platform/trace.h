// The platform event trace (QV_TRACE): one event a line, appended.
#pragma once

#include <string_view>

namespace qv::platform {

void trace_open(const char* path); // nullptr: no trace
void trace_close();
bool trace_enabled();
void trace_line(std::string_view line);

} // namespace qv::platform

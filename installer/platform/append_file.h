// The files a run appends to for the user (screen dumps, the trace): opened without ever
// blocking, so that a FIFO nobody reads is refused at once instead of holding up the start.
#pragma once

#include <cstdio>
#include <string>

namespace qv::platform {

// Opens `path` for appending, creating a missing file. A FIFO with no reader is refused, as is
// anything that cannot be opened for writing; nullptr then, with the reason in `problem`. Once
// open, writes block as usual (a FIFO's reader sets the pace).
std::FILE* open_for_appending(const std::string& path, std::string& problem);

} // namespace qv::platform

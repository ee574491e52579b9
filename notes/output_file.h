// Output that is all or nothing: a file is written as a temporary file beside it and renamed
// over it only when every byte is written and synced, so that a failure or a signal never leaves
// a half-written file or spoils the old one (a replaced file keeps its permissions and its
// group). A symbolic link is followed and its target replaced in the target's own directory,
// the link kept. A device or a FIFO is written directly, as sort -o and tee write one. A signal
// that ends the program meanwhile removes the temporary file once the program has installed
// the work-file signal handlers. The write holds the lock of the file's directory that every
// program of the kit takes (hostdos/rewrite_lock.h), and a file that cannot be replaced (a
// read-only one, a directory) is refused before anything is written. Standard output is written
// directly too.
#pragma once

#include <string>
#include <string_view>

namespace qv::notes {

// Writes `bytes` to `path` ("-" or empty: standard output); false with the reason.
bool write_output(const std::string& path, std::string_view bytes, std::string& error);

} // namespace qv::notes

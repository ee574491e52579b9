// Output that is all or nothing: a file is written as a work file beside it and renamed over it
// only when every byte is written and synced, so that a failure or a signal never leaves a
// half-written file or spoils the old one (a replaced file keeps its permissions and its
// group). A symbolic link is followed and its target replaced in the target's own directory,
// the link kept; a device or a FIFO is written directly, as sort -o and tee write one. The work
// file has a fixed name made from the output's, so that one left by a run that was killed is
// found and removed by the next; from its creation it is on record with the exit guard, so
// that a signal or any end of the program removes it. The write holds the lock of the file's
// directory that every program of the kit takes (hostdos/rewrite_lock.h), from before a stale
// work file is removed to the rename, and a file that cannot be replaced (a read-only one, a
// directory) is refused before anything is written. Standard output is written directly too.
#pragma once

#include <string>
#include <string_view>

namespace qv::notes {

// The work file's name beside the output `name` (a name, no directory): hidden, and no DOS
// name, so that a drive's DOS programs never see it.
std::string work_name_beside(std::string_view name);

// Writes every byte to `fd`, again after a signal; false on an error (errno).
bool write_all(int fd, std::string_view bytes);

// Writes `bytes` to `path` ("-" or empty: standard output); false with the reason.
bool write_output(const std::string& path, std::string_view bytes, std::string& error);

} // namespace qv::notes

// quorvel-notes: the commands list, export, import and grep over window-data and PX files,
// with their options. The exit status is the run's result: 0 done, 1 grep found nothing, 2 bad
// input, a file that could not be read or written, or a usage error.
#pragma once

namespace qv::notes {

inline constexpr int status_done = 0;
inline constexpr int status_no_match = 1;
inline constexpr int status_failed = 2;

int run_notes(int argc, char** argv);

} // namespace qv::notes

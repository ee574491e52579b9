// Opening host entries only beneath a directory descriptor, so that neither ".." nor a symbolic
// link leads out of a drive's mounted directory. The kernel does the resolution: openat2(2) with
// RESOLVE_BENEATH refuses, as one step and free of races with renames, an absolute link and any
// step above the directory, while links that stay beneath keep working. A kernel without
// openat2 (ENOSYS) gets the same rules from a walk one component at a time, each opened with
// O_NOFOLLOW relative to the descriptor of its directory and each link followed by hand.
#pragma once

#include <string_view>
#include <sys/types.h>

namespace qv::hostdos {

struct beneath_state {
    // Cleared once the kernel answers ENOSYS; tests clear it to try the walk.
    bool use_openat2 = true;
};

extern beneath_state beneath;

void beneath_reset();

// Opens `relative` (host names joined by '/'; "." is the directory itself) beneath `root_fd` with
// the flags and mode of open(2). A descriptor, or -1 with errno set: EXDEV when the path would
// lead out, ELOOP after 40 links.
int open_beneath(int root_fd, std::string_view relative, int flags, mode_t mode = 0);

} // namespace qv::hostdos

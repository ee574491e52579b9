// One writer at a time in a directory. A rewrite (a work file created, written and renamed over
// its target, or removed) holds the lock of the work file's directory from the creation to the
// rename, so that a second program writing there neither removes the first one's live work file
// nor has its own renamed away by it. Every program of the kit takes it the same way: flock(2)
// on a descriptor of the directory. The lock is advisory, and it goes with the last descriptor,
// so a program that ends in any way, a kill included, gives it back.
//
// A lock given up keeps its descriptor of the directory, unlocked, for the next rewrite there
// (a copy of many files rewrites in one directory file after file): another program takes the
// lock between two rewrites as it would after the close.
//
// The directory is what is locked, not the target: one work name serves every target of its
// directory (HOLD$$$$ is the hold file of GLOBAL.GA and of SCREEN alike), and the directory is
// there before the target and the work file exist and after either has gone.
#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace qv::hostdos {

// How long a second writer waits for the lock before it fails as a create does.
constexpr int rewrite_lock_wait_ms = 2000;

enum class lock_result {
    taken,
    busy,  // another program kept the lock for the whole wait
    failed // the directory cannot be opened, or the program holds too many locks
};

// The lock of one directory while this object lives. Rewrites of one program in one directory
// (the converter's two work files) share it: flock(2) would otherwise set the program against
// itself, as each open of the directory is a lock of its own.
class rewrite_lock {
  public:
    rewrite_lock() = default;
    ~rewrite_lock();
    rewrite_lock(rewrite_lock&& other) noexcept;
    rewrite_lock& operator=(rewrite_lock&& other) noexcept;
    rewrite_lock(const rewrite_lock&) = delete;
    rewrite_lock& operator=(const rewrite_lock&) = delete;

    bool held() const { return place_ != 0; }
    // Gives the lock up now (the directory's last one in this program releases it).
    void release();

  private:
    friend lock_result take_rewrite_lock(int dir_fd, rewrite_lock& lock, const struct stat* known,
                                         bool* waited);
    std::size_t place_ = 0; // 1 + the index of the program's record of the directory; 0: none
};

// Takes the lock of the directory behind `dir_fd` (any descriptor of it, O_PATH will do; `known`,
// when given, is what fstat(2) says of it), waiting up to rewrite_lock_wait_ms while another
// program holds it. A file system that has no locks at all (flock refused as unsupported) gives
// `taken` with nothing locked: the rewrite goes on as it would without the lock. `waited`, when
// given, says whether another program held the lock for a while first.
lock_result take_rewrite_lock(int dir_fd, rewrite_lock& lock, const struct stat* known = nullptr,
                              bool* waited = nullptr);

// What a work file is, taken from its descriptor when it is created.
struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
};
bool identity_of(int fd, file_identity& identity);

// Whether `name` in the directory `dir_fd`, not followed, is still the file of `identity`: the
// check before a work file is renamed over its target or removed, that it is the one written.
bool name_refers_to(int dir_fd, const char* name, const file_identity& identity);

// Releases every lock the program holds and closes the descriptors kept (tests).
void rewrite_lock_reset();

} // namespace qv::hostdos

#include "hostdos/rewrite_lock.h"

#include <array>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::hostdos {

namespace {

// A program rewrites in a handful of directories at once (the converter in two).
constexpr std::size_t most_locked_dirs = 4;
constexpr long poll_interval_ns = 5'000'000;

// A directory this program holds the lock of, and how many rewrites share it.
struct locked_dir {
    int fd = -1; // -1 with users: a file system without locks, nothing held
    dev_t device = 0;
    ino_t inode = 0;
    int users = 0;
};

struct rewrite_lock_state {
    std::array<locked_dir, most_locked_dirs> dirs{};
};

rewrite_lock_state locks;

long long now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The lock itself, waited for; `locked` false when the file system keeps no locks.
lock_result lock_with_wait(int fd, bool& locked) {
    const long long deadline = now_ms() + rewrite_lock_wait_ms;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            locked = true;
            return lock_result::taken;
        }
        if (errno == EINTR) continue;
        // No locks on this file system (some network ones refuse them on a directory).
        if (errno == EOPNOTSUPP || errno == ENOLCK || errno == EBADF || errno == EINVAL) {
            locked = false;
            return lock_result::taken;
        }
        if (errno != EWOULDBLOCK) return lock_result::failed;
        if (now_ms() >= deadline) return lock_result::busy;
        timespec pause{0, poll_interval_ns};
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

} // namespace

rewrite_lock::~rewrite_lock() {
    release();
}

rewrite_lock::rewrite_lock(rewrite_lock&& other) noexcept : place_(other.place_) {
    other.place_ = 0;
}

rewrite_lock& rewrite_lock::operator=(rewrite_lock&& other) noexcept {
    if (this != &other) {
        release();
        place_ = other.place_;
        other.place_ = 0;
    }
    return *this;
}

void rewrite_lock::release() {
    if (place_ == 0) return;
    locked_dir& dir = locks.dirs[place_ - 1];
    place_ = 0;
    if (dir.users <= 0 || --dir.users > 0) return;
    // Closing the only descriptor of the lock's open file releases it.
    if (dir.fd >= 0) ::close(dir.fd);
    dir = locked_dir{};
}

lock_result take_rewrite_lock(int dir_fd, rewrite_lock& lock) {
    lock.release();
    struct stat info {};
    if (::fstat(dir_fd, &info) != 0 || !S_ISDIR(info.st_mode)) return lock_result::failed;
    locked_dir* free_place = nullptr;
    for (std::size_t i = 0; i < locks.dirs.size(); ++i) {
        locked_dir& dir = locks.dirs[i];
        if (dir.users == 0) {
            if (free_place == nullptr) free_place = &dir;
            continue;
        }
        if (dir.device == info.st_dev && dir.inode == info.st_ino) {
            ++dir.users;
            lock.place_ = i + 1;
            return lock_result::taken;
        }
    }
    if (free_place == nullptr) return lock_result::failed;
    // A lock needs an open file of the directory itself (an O_PATH descriptor takes none).
    const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lock_result::failed;
    bool locked = false;
    const lock_result result = lock_with_wait(fd, locked);
    if (result != lock_result::taken || !locked) ::close(fd);
    if (result != lock_result::taken) return result;
    *free_place = locked_dir{locked ? fd : -1, info.st_dev, info.st_ino, 1};
    lock.place_ = static_cast<std::size_t>(free_place - locks.dirs.data()) + 1;
    return lock_result::taken;
}

bool identity_of(int fd, file_identity& identity) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    identity = file_identity{info.st_dev, info.st_ino};
    return true;
}

bool name_refers_to(int dir_fd, const char* name, const file_identity& identity) {
    struct stat info {};
    if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_dev == identity.device && info.st_ino == identity.inode;
}

void rewrite_lock_reset() {
    for (locked_dir& dir : locks.dirs) {
        if (dir.users > 0 && dir.fd >= 0) ::close(dir.fd);
        dir = locked_dir{};
    }
}

} // namespace qv::hostdos

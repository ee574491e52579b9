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

// A directory this program holds the lock of, and how many rewrites share it; without users, a
// descriptor of a directory kept unlocked for its next rewrite, or nothing.
struct locked_dir {
    int fd = -1; // -1 with users: a file system without locks, nothing held
    dev_t device = 0;
    ino_t inode = 0;
    int users = 0;
    bool kept() const { return users == 0 && fd >= 0; }
    bool free() const { return users == 0 && fd < 0; }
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

// The lock itself, waited for; `locked` false when the file system keeps no locks, `waited` true
// once it had to wait.
lock_result lock_with_wait(int fd, bool& locked, bool& waited) {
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
        waited = true;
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
    // The lock goes, the descriptor stays; were it to stay locked, closing it releases it.
    if (dir.fd < 0 || ::flock(dir.fd, LOCK_UN) != 0) {
        if (dir.fd >= 0) ::close(dir.fd);
        dir = locked_dir{};
    }
}

lock_result take_rewrite_lock(int dir_fd, rewrite_lock& lock, const struct stat* known,
                              bool* waited) {
    lock.release();
    if (waited != nullptr) *waited = false;
    bool had_to_wait = false;
    struct stat info {};
    if (known != nullptr) {
        info = *known;
    } else if (::fstat(dir_fd, &info) != 0) {
        return lock_result::failed;
    }
    if (!S_ISDIR(info.st_mode)) return lock_result::failed;
    // A descriptor held keeps its directory's inode from being reused: the same device and
    // inode are the same directory, wherever it has moved.
    locked_dir* same = nullptr;
    locked_dir* free_place = nullptr;
    locked_dir* kept_other = nullptr;
    for (locked_dir& dir : locks.dirs) {
        if (dir.free()) {
            if (free_place == nullptr) free_place = &dir;
        } else if (dir.device == info.st_dev && dir.inode == info.st_ino) {
            same = &dir;
        } else if (dir.kept() && kept_other == nullptr) {
            kept_other = &dir;
        }
    }
    const auto place_of = [](const locked_dir* dir) {
        return static_cast<std::size_t>(dir - locks.dirs.data()) + 1;
    };
    if (same != nullptr && same->users > 0) {
        ++same->users;
        lock.place_ = place_of(same);
        return lock_result::taken;
    }
    locked_dir* place = same;
    if (place == nullptr) {
        place = free_place != nullptr ? free_place : kept_other;
        if (place == nullptr) return lock_result::failed;
        if (place->fd >= 0) ::close(place->fd);
        *place = locked_dir{};
        // A lock needs an open file of the directory itself (an O_PATH descriptor takes none).
        const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return lock_result::failed;
        *place = locked_dir{fd, info.st_dev, info.st_ino, 0};
    }
    bool locked = false;
    const lock_result result = lock_with_wait(place->fd, locked, had_to_wait);
    if (waited != nullptr) *waited = had_to_wait;
    if (result == lock_result::failed || (result == lock_result::taken && !locked)) {
        ::close(place->fd);
        place->fd = -1;
    }
    if (result != lock_result::taken) {
        if (place->fd < 0) *place = locked_dir{};
        return result;
    }
    place->users = 1;
    lock.place_ = place_of(place);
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
        if (dir.fd >= 0) ::close(dir.fd);
        dir = locked_dir{};
    }
}

} // namespace qv::hostdos

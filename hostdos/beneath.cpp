/*
 * Opens a path relative to a directory descriptor while refusing any step that would climb above
 * that directory. The kernel's openat2 does the lookup where it exists; once it answers ENOSYS,
 * the shared state remembers that, and this and later calls walk the path one component at a time,
 * following links by hand. Both ways return a descriptor the caller must close, or -1 with the
 * reason in errno.
 */
#include "hostdos/beneath.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace qv::hostdos {

beneath_state beneath;

namespace {

// As many links as the kernel follows in one path.
constexpr int max_links = 40;
// RESOLVE_BENEATH answers EAGAIN when a rename raced with the lookup; a retry settles it.
constexpr int max_retries = 8;

int open_with_openat2(int root_fd, const std::string& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    // openat2 refuses a nonzero mode with EINVAL when nothing is to be created, unlike openat,
    // which ignores it.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    for (int attempt = 0; attempt < max_retries; ++attempt) {
        fd = ::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) break;
    }
    return static_cast<int>(fd);
}

// The components of a path; a trailing '/' leaves "." last, so that the entry before it must be
// a directory.
void push_components(std::string_view path, std::deque<std::string>& rest) {
    // Parts are gathered first and inserted at the front as a block, so a link's target is walked
    // before what followed the link. "a//b/" becomes "a", "b", "."; ".." is kept, because what it
    // leads to depends on links before it.
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') parts.emplace_back(".");
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

// The directories walked so far, the mount's root first; ".." goes back one, never past the root.
struct dir_stack {
    std::vector<int> fds;
    ~dir_stack() {
        for (int fd : fds) ::close(fd);
    }
    int top() const { return fds.back(); }
};

// Puts the target of the link `name` in `dir` in front of what is left to walk.
bool follow_link(int dir, const std::string& name, int& links, std::deque<std::string>& rest) {
    // The count runs over the whole walk, so links that point at each other end with ELOOP at the
    // 41st.
    if (++links > max_links) {
        errno = ELOOP;
        return false;
    }
    std::array<char, PATH_MAX> target{};
    ssize_t length = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (length < 0) return false;
    // readlinkat cuts a long target without an error, so a completely filled buffer may hold only
    // part of it and is refused.
    if (length == 0 || static_cast<std::size_t>(length) == target.size()) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    std::string_view text(target.data(), static_cast<std::size_t>(length));
    // An absolute target would start at the system's root; EXDEV is also what RESOLVE_BENEATH
    // answers.
    if (text.front() == '/') {
        errno = EXDEV;
        return false;
    }
    push_components(text, rest);
    return true;
}

bool is_link_in(int dir, const std::string& name) {
    struct stat info {};
    return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

int open_by_walking(int root_fd, std::string_view relative, int flags, mode_t mode) {
    dir_stack dirs;
    // A descriptor of its own for the root, since dir_stack closes all it holds and root_fd stays
    // the caller's.
    int root = ::openat(root_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return -1;
    dirs.fds.push_back(root);
    std::deque<std::string> rest;
    push_components(relative, rest);
    int links = 0;
    while (!rest.empty()) {
        std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            // For "a/../../x" the first ".." closes "a" and the second finds only the root left,
            // so the walk ends with EXDEV.
            if (dirs.fds.size() == 1) {
                errno = EXDEV;
                return -1;
            }
            ::close(dirs.top());
            dirs.fds.pop_back();
            continue;
        }
        // Only the last component gets the caller's flags and mode. If it is a link, its target
        // refills `rest` and the loop decides anew which one is last.
        if (rest.empty()) {
            int fd = ::openat(dirs.top(), name.c_str(), flags | O_NOFOLLOW, mode);
            if (fd >= 0) {
                // O_PATH with O_NOFOLLOW opens a link itself instead of refusing it.
                struct stat info {};
                if ((flags & O_PATH) == 0 || ::fstat(fd, &info) != 0 || !S_ISLNK(info.st_mode)) {
                    return fd;
                }
                ::close(fd);
            } else {
                // The link check may overwrite errno, so the open's own error is kept for the
                // caller. The entry is examined because errno alone does not tell: a link with
                // O_DIRECTORY gives ENOTDIR, not ELOOP.
                int error = errno;
                if (!is_link_in(dirs.top(), name)) {
                    errno = error;
                    return -1;
                }
            }
            if (!follow_link(dirs.top(), name, links, rest)) return -1;
            continue;
        }
        // O_PATH needs no read permission on the directory, and with O_NOFOLLOW it yields a link
        // itself. The type is then checked on the opened entry, so a rename in between cannot swap
        // it.
        int fd = ::openat(dirs.top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return -1;
        }
        if (S_ISLNK(info.st_mode)) {
            ::close(fd);
            if (!follow_link(dirs.top(), name, links, rest)) return -1;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            ::close(fd);
            errno = ENOTDIR;
            return -1;
        }
        dirs.fds.push_back(fd);
    }
    // Reached when the path names a directory already walked to, as with ".", "a/.." or "a/"; it
    // is reopened because the O_PATH descriptors cannot be read from.
    return ::openat(dirs.top(), ".", flags, mode);
}

} // namespace

void beneath_reset() {
    beneath = beneath_state{};
}

int open_beneath(int root_fd, std::string_view relative, int flags, mode_t mode) {
    std::string path(relative.empty() ? std::string_view(".") : relative);
    if (beneath.use_openat2) {
        int fd = open_with_openat2(root_fd, path, flags, mode);
        // Only ENOSYS leads to the walk; a refusal such as EXDEV is final.
        if (fd >= 0 || errno != ENOSYS) return fd;
        beneath.use_openat2 = false;
    }
    return open_by_walking(root_fd, path, flags, mode);
}

} // namespace qv::hostdos

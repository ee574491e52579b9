#include "notes/output_file.h"

#include "hostdos/rewrite_lock.h"
#include "hostdos/work_file_guard.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::notes {

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// What keeps `path` from being replaced, as every program of the kit decides it: nothing when
// the name is free or holds an ordinary file the user may write. A file its owner may not write
// is read-only, as DOS's attribute is, to root too; a directory is never replaced by a file.
std::string why_not_replaceable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "";
    if (S_ISDIR(info.st_mode)) return "cannot replace " + path + ": it is a directory";
    if (!S_ISREG(info.st_mode)) return "";
    if ((info.st_mode & S_IWUSR) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return "cannot replace " + path + ": it is read-only";
    return "";
}

// A descriptor closed with its scope.
struct owned_fd {
    int fd = -1;
    explicit owned_fd(int given) : fd(given) {}
    ~owned_fd() {
        if (fd >= 0) ::close(fd);
    }
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
};

// The file a name stands for: symbolic links followed, each relative one from its own
// directory, so that the file replaced is the link's target and the link stays. A dangling link
// gives the name its target would have.
bool follow_links(const std::string& path, std::string& target, std::string& error) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        if (hops == 40) {
            errno = ELOOP;
            error = reason("cannot write " + path);
            return false;
        }
        std::vector<char> link(PATH_MAX + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), PATH_MAX);
        if (n < 0) {
            error = reason("cannot write " + path);
            return false;
        }
        std::string next(link.data(), static_cast<std::size_t>(n));
        const std::size_t slash = target.rfind('/');
        if (next.front() != '/' && slash != std::string::npos) next.insert(0, target, 0, slash + 1);
        target = next;
    }
}

// A device or a FIFO takes the bytes as they come, as sort -o and tee write it: it is opened
// and written, never replaced, and nothing is made beside it.
bool write_in_place(const std::string& path, const std::string& target, std::string_view bytes,
                    std::string& error) {
    const owned_fd fd(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (fd.fd < 0 || !write_all(fd.fd, bytes)) {
        error = reason("cannot write " + path);
        return false;
    }
    return true;
}

// The file at `target` (`path` as the user named it) replaced through a temporary file.
bool replace_file(const std::string& path, const std::string& target, std::string_view bytes,
                  std::string& error) {
    // Beside the target, so that the rename stays on one file system; the name is no DOS name,
    // so a drive's DOS programs never see it.
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : target.substr(0, slash);
    const owned_fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.fd < 0) {
        error = reason("cannot write " + path);
        return false;
    }
    // One writer at a time in the directory, the installer and the converter included, from the
    // temporary file's creation to its rename.
    hostdos::rewrite_lock lock;
    const hostdos::lock_result locked = hostdos::take_rewrite_lock(dir_fd.fd, lock);
    if (locked == hostdos::lock_result::busy) {
        error = "busy: another program is writing " + dir;
        return false;
    }
    if (locked != hostdos::lock_result::taken) {
        error = reason("cannot write " + path);
        return false;
    }
    error = why_not_replaceable(target);
    if (!error.empty()) {
        if (target != path) error += " (the target of " + path + ")";
        return false;
    }
    std::string temp = target + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    hostdos::file_identity written;
    if (fd < 0 || !hostdos::identity_of(fd, written)) {
        error = reason("cannot create a temporary file beside " + path);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.data());
        }
        return false;
    }
    temp = name.data();
    const std::string temp_name = temp.substr(slash == std::string::npos ? 0 : slash + 1);
    // A signal that ends the program before the rename removes the temporary file.
    hostdos::guard_work_file(::fcntl(dir_fd.fd, F_DUPFD_CLOEXEC, 0), temp_name, temp);

    // A replaced file keeps its permissions and its group (one the user may not give stays the
    // temporary file's, which is the safe side); a new one gets what an ordinary new file gets
    // (mkstemp makes it private). A change of group clears the set-id bits, so the mode comes
    // after it.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        struct stat own {};
        if (::fstat(fd, &own) == 0 && own.st_gid != old.st_gid) {
            [[maybe_unused]] const int taken = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // A failure is the output's, whatever the temporary file's name: OUT is what was asked.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) error = reason("cannot write " + path);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = reason("cannot write " + path);
    }
    // What is renamed must be the file written: one another program put at its name is left.
    const bool ours = hostdos::name_refers_to(dir_fd.fd, temp_name.c_str(), written);
    if (ok && !ours) {
        ok = false;
        error = "cannot create a temporary file beside " + path + ": another program replaced it";
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = reason("cannot replace " + path);
    }
    if (!ok && ours) ::unlink(temp.c_str());
    hostdos::release_work_file(temp);
    return ok;
}

} // namespace

bool write_output(const std::string& path, std::string_view bytes, std::string& error) {
    if (path.empty() || path == "-") {
        if (!write_all(STDOUT_FILENO, bytes)) {
            error = reason("cannot write to standard output");
            return false;
        }
        return true;
    }
    std::string target;
    if (!follow_links(path, target, error)) return false;
    struct stat standing {};
    if (::stat(target.c_str(), &standing) == 0 && !S_ISREG(standing.st_mode) &&
        !S_ISDIR(standing.st_mode))
        return write_in_place(path, target, bytes, error);
    return replace_file(path, target, bytes, error);
}

} // namespace qv::notes

#include "notes/output_file.h"

#include "exitguard/exit_guard.h"
#include "hostdos/rewrite_lock.h"
#include "notes/dos_drive_files.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::notes {

namespace {

constexpr mode_t work_file_mode = 0600;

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

// Closes the descriptor it owns.
struct owned_fd {
    int fd = -1;
    explicit owned_fd(int opened) : fd(opened) {}
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A work file a run before this one left (killed before it could remove it) is the tool's own:
// whatever stands at the name goes, a link's target never. Called only under the directory's
// lock, so that it is never another program's live one. False with errno when it cannot.
bool remove_stale_work_file(int dir_fd, const std::string& work_name) {
    return ::unlinkat(dir_fd, work_name.c_str(), 0) == 0 || errno == ENOENT;
}

// The work file, new, following no link, and on record from the moment it exists: its creation
// and its record happen inside one signal hold. The descriptor, or -1 with errno; `slot`
// receives the record and `written` what the file is.
int create_work_file(int dir_fd, const std::string& work_name, int& slot,
                     hostdos::file_identity& written) {
    exitguard::signal_hold hold;
    const int fd =
        ::openat(dir_fd, work_name.c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, work_file_mode);
    if (fd < 0) return -1;
    slot = hostdos::identity_of(fd, written)
               ? exitguard::record_work_file(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0), work_name)
               : -1;
    if (slot >= 0) return fd;
    // A file no signal would remove is not made at all.
    const int saved_errno = errno;
    ::unlinkat(dir_fd, work_name.c_str(), 0);
    ::close(fd);
    errno = saved_errno != 0 ? saved_errno : EMFILE;
    return -1;
}

// The work file in the target's place, and no longer on record, in one step for the signals.
bool replace_by_work_file(int dir_fd, const std::string& work_name, const std::string& name,
                          int slot) {
    exitguard::signal_hold hold;
    const bool renamed = ::renameat(dir_fd, work_name.c_str(), dir_fd, name.c_str()) == 0;
    const int saved_errno = errno;
    if (renamed) exitguard::release_work_file(slot);
    errno = saved_errno;
    return renamed;
}

// What stands at the work name goes only while it is the file written: another program's stays.
void discard_work_file(int dir_fd, const std::string& work_name, int slot,
                       const hostdos::file_identity& written) {
    exitguard::signal_hold hold;
    if (hostdos::name_refers_to(dir_fd, work_name.c_str(), written))
        ::unlinkat(dir_fd, work_name.c_str(), 0);
    exitguard::release_work_file(slot);
}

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
        if (n <= 0) {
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

} // namespace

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

std::string work_name_beside(std::string_view name) {
    constexpr std::string_view suffix = ".notes-tmp";
    constexpr std::size_t longest_name = NAME_MAX;
    if (1 + name.size() + suffix.size() <= longest_name)
        return "." + std::string(name) + std::string(suffix);
    // A name near the longest the directory takes: its start and a hash of the whole, still one
    // fixed name for one output, so the next run finds what a killed one left.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    std::array<char, 17> hex{};
    std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(hash));
    const std::size_t kept = longest_name - 1 - 1 - 16 - suffix.size();
    return "." + std::string(name.substr(0, kept)) + "~" + hex.data() + std::string(suffix);
}

namespace {

// The file at `target` (`path` as the user named it, which every message names) replaced by a
// work file beside it.
bool replace_file(const std::string& path, const std::string& target, std::string_view bytes,
                  std::string& error) {
    // Beside the target, so that the rename stays on one file system; every step goes through
    // a descriptor of its directory and a name in it, however long the path.
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    owned_fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.fd < 0 || name.empty()) {
        if (name.empty()) errno = EISDIR;
        error = reason("cannot write " + path);
        return false;
    }
    // One writer at a time in the directory, the installer and the converter included, from
    // before a stale work file is removed to the rename.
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
    const std::string work_name = work_name_beside(name);
    const std::string work_path =
        slash == std::string::npos ? work_name : target.substr(0, slash + 1) + work_name;
    if (!remove_stale_work_file(dir_fd.fd, work_name)) {
        error = reason("cannot remove the stale work file " + work_path);
        return false;
    }
    int slot = -1;
    hostdos::file_identity written;
    owned_fd fd(create_work_file(dir_fd.fd, work_name, slot, written));
    if (fd.fd < 0) {
        error = reason("cannot create a temporary file beside " + path);
        return false;
    }

    // A replaced file keeps its permissions and its group (one the user may not give stays the
    // work file's, which is the safe side); a new one gets what an ordinary new file gets (the
    // work file is private until then). A change of group clears the set-id bits, so the mode
    // comes after it.
    struct stat old {};
    mode_t mode = 0;
    if (::fstatat(dir_fd.fd, name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        struct stat own {};
        if (::fstat(fd.fd, &own) == 0 && own.st_gid != old.st_gid) {
            [[maybe_unused]] const int taken = ::fchown(fd.fd, static_cast<uid_t>(-1), old.st_gid);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // A failure is the output's, whatever the work file's name: OUT is what was asked.
    bool ok = ::fchmod(fd.fd, mode) == 0 && write_all(fd.fd, bytes) && ::fsync(fd.fd) == 0;
    if (!ok) error = reason("cannot write " + path);
    const int closed = ::close(fd.fd);
    fd.fd = -1;
    if (closed != 0 && ok) {
        ok = false;
        error = reason("cannot write " + path);
    }
    // What is renamed must be the file written: one another program put at its name is left.
    if (ok && !hostdos::name_refers_to(dir_fd.fd, work_name.c_str(), written)) {
        ok = false;
        error = "cannot create a temporary file beside " + path + ": another program replaced it";
    }
    if (ok && !replace_by_work_file(dir_fd.fd, work_name, name, slot)) {
        ok = false;
        error = reason("cannot replace " + path);
    }
    if (!ok) discard_work_file(dir_fd.fd, work_name, slot, written);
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
    if (is_dos_drive_path(path)) return write_dos_drive_file(path, bytes, error);
    std::string target;
    if (!follow_links(path, target, error)) return false;
    struct stat standing {};
    if (::stat(target.c_str(), &standing) == 0 && !S_ISREG(standing.st_mode) &&
        !S_ISDIR(standing.st_mode))
        return write_in_place(path, target, bytes, error);
    return replace_file(path, target, bytes, error);
}

} // namespace qv::notes

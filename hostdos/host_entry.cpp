#include "hostdos/host_entry.h"

#include "hostdos/image_drive.h"

#include "hostdos/beneath.h"
#include "hostdos/drives.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <map>
#include <set>
#include <string_view>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace qv::hostdos {

host_entry_state host_entries;

namespace {

namespace fs = std::filesystem;

// A handful of directories is what a run works in at once (source, target, data directory).
constexpr std::size_t most_kept_dirs = 8;
constexpr int most_links = 40;
// The usual mode of a new file, before the umask.
constexpr mode_t new_file_mode = 0666;
// A work file is the user's alone until it takes a file's place.
constexpr mode_t work_file_mode = 0600;
constexpr mode_t permission_bits = 07777;
// Attempts at a work name another process keeps filling again between removal and create.
constexpr int work_create_attempts = 4;
constexpr std::uint32_t watched_changes =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_name(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = upper_ascii(c);
    return upper;
}

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// The names of one directory, by the DOS name each spelling shows.
using twin_map = std::map<std::string, std::set<std::string>, std::less<>>;

// The twin rule: the spelling of the DOS name itself first, then the byte-wise smallest.
const std::string& twin_reached(const std::string& dos_name, const std::set<std::string>& twins) {
    auto exact = twins.find(dos_name);
    return exact != twins.end() ? *exact : *twins.begin();
}

// A directory whose names are kept while a watch reports every change to them; until it is
// watched, only how often its names were read.
struct kept_dir {
    dev_t device = 0;
    ino_t inode = 0;
    int watch = -1;
    std::uint64_t last_use = 0;
    twin_map twins;
    unsigned unwatched_reads = 0;
};

struct kept_dirs_state {
    std::vector<kept_dir> dirs;
    std::uint64_t uses = 0;
};

kept_dirs_state kept;

// The DOS call under way (see host_call): its number, 0 outside one.
struct host_calls_state {
    unsigned depth = 0;
    std::uint64_t begun = 0;
    std::uint64_t current = 0;
    std::uint64_t names_taken_in = 0; // the call in which the reported changes were last taken
};

host_calls_state calls;

// The program changed a directory: nothing checked so far in this call holds any more.
void begin_call_anew() {
    if (calls.depth > 0) calls.current = ++calls.begun;
}

void forget_dir(std::size_t index) {
    kept_dir& dir = kept.dirs[index];
    if (dir.watch >= 0 && host_entries.notify_fd >= 0)
        ::inotify_rm_watch(host_entries.notify_fd, dir.watch);
    kept.dirs.erase(kept.dirs.begin() + static_cast<std::ptrdiff_t>(index));
}

kept_dir* dir_watched_by(int watch) {
    for (kept_dir& dir : kept.dirs) {
        if (dir.watch == watch) return &dir;
    }
    return nullptr;
}

void note_change(kept_dir& dir, std::uint32_t mask, std::string_view name) {
    if (!is_valid_83_name(name)) return;
    std::string upper = upper_name(name);
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) dir.twins[upper].emplace(name);
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        auto found = dir.twins.find(upper);
        if (found == dir.twins.end()) return;
        found->second.erase(std::string(name));
        if (found->second.empty()) dir.twins.erase(found);
    }
}

// Brings the kept names up to date with every change the kernel reported so far: a change made
// by any process before this call is queued by now. Within a DOS call (host_call) they are
// taken once.
void take_reported_changes() {
    if (host_entries.notify_fd < 0) return;
    if (calls.current != 0 && calls.names_taken_in == calls.current) return;
    calls.names_taken_in = calls.current;
    // Left unfilled: a read fills what it gives.
    alignas(inotify_event) std::array<char, 16 * 1024> buffer;
    for (bool queue_emptied = false; !queue_emptied;) {
        ssize_t got = ::read(host_entries.notify_fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        // A read gives every queued event that fits: with room left for the largest one, none
        // was left behind.
        queue_emptied =
            static_cast<std::size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= buffer.size();
        std::size_t at = 0;
        while (at + sizeof(inotify_event) <= static_cast<std::size_t>(got)) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += sizeof(inotify_event) + event->len;
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Changes were lost: every kept listing is read again.
                while (!kept.dirs.empty()) forget_dir(kept.dirs.size() - 1);
                continue;
            }
            kept_dir* dir = dir_watched_by(event->wd);
            if (dir == nullptr) continue;
            if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) != 0) {
                dir->watch = -1;
                forget_dir(static_cast<std::size_t>(dir - kept.dirs.data()));
                continue;
            }
            if (event->len > 0) note_change(*dir, event->mask, std::string_view(event->name));
        }
    }
}

// Reads a directory's names (the descriptor closed here): every host name that is a valid 8.3
// name, by its upper-case form. The entries are taken from the kernel as they stand, without
// the stream of opendir(3) and the questions it asks first.
bool read_dir_names(int list_fd, twin_map& twins) {
    ++host_entries.directory_reads;
    alignas(8) std::array<char, 32 * 1024> buffer; // left unfilled: a read fills what it gives
    bool read_all = false;
    for (;;) {
        const ssize_t got = ::getdents64(list_fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            read_all = got == 0;
            break;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            std::string_view name = entry->d_name;
            if (is_valid_83_name(name)) twins[upper_name(name)].emplace(name);
        }
    }
    ::close(list_fd);
    return read_all;
}

bool start_watching() {
    if (host_entries.notify_fd >= 0) return true;
    if (host_entries.notify_failed) return false;
    host_entries.notify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    host_entries.notify_failed = host_entries.notify_fd < 0;
    return !host_entries.notify_failed;
}

// The kernel reports every change to a directory of a local file system, whoever makes it; a
// network or user-space file system reports only the changes made on this machine.
bool reports_every_change(int dir_fd) {
    struct statfs info {};
    if (::fstatfs(dir_fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case RAMFS_MAGIC: return true;
    default: return false;
    }
}

// A watch on the directory behind `dir_fd`, set before its names are read so that no change
// made meanwhile goes unreported; -1 when the host gives none.
int watch_dir(int dir_fd) {
    if (!reports_every_change(dir_fd) || !start_watching()) return -1;
    std::array<char, 32> self{};
    std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", dir_fd);
    return ::inotify_add_watch(host_entries.notify_fd, self.data(), watched_changes);
}

// Forgets the least recently used directory when the table is full.
void make_room_for_a_dir() {
    if (kept.dirs.size() < most_kept_dirs) return;
    auto oldest = std::min_element(
        kept.dirs.begin(), kept.dirs.end(),
        [](const kept_dir& a, const kept_dir& b) { return a.last_use < b.last_use; });
    forget_dir(static_cast<std::size_t>(oldest - kept.dirs.begin()));
}

// The names of the directory behind `dir_fd` (any descriptor of it), kept or read now; nullptr
// when it cannot be read. The result holds until the next call. A directory is watched only
// once its names were read unwatched_dir_reads times: a short run reads a few small directories
// a few times, and a watch would cost it more at its exit (the kernel waits for the watch to
// be torn down) than every read it spares.
const twin_map* dir_names(int dir_fd, const struct stat* known_info = nullptr) {
    static twin_map unkept;
    struct stat info {};
    if (known_info != nullptr) {
        info = *known_info;
    } else if (::fstat(dir_fd, &info) != 0) {
        return nullptr;
    }
    take_reported_changes();
    ++kept.uses;
    kept_dir* known = nullptr;
    for (kept_dir& dir : kept.dirs) {
        if (dir.device == info.st_dev && dir.inode == info.st_ino) {
            dir.last_use = kept.uses;
            if (dir.watch >= 0) return &dir.twins;
            known = &dir;
            break;
        }
    }
    int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list_fd < 0) return nullptr;
    const bool wanted = known != nullptr && known->unwatched_reads >= unwatched_dir_reads;
    int watch = wanted ? watch_dir(list_fd) : -1;
    twin_map twins;
    if (!read_dir_names(list_fd, twins)) {
        if (watch >= 0) ::inotify_rm_watch(host_entries.notify_fd, watch);
        return nullptr;
    }
    if (watch < 0) {
        if (known == nullptr) {
            make_room_for_a_dir();
            kept.dirs.push_back(kept_dir{info.st_dev, info.st_ino, -1, kept.uses, {}, 0});
            known = &kept.dirs.back();
        }
        ++known->unwatched_reads;
        unkept = std::move(twins);
        return &unkept;
    }
    // Another name of a directory already kept (a second mount of it) shares its watch.
    if (kept_dir* same = dir_watched_by(watch)) {
        same->last_use = kept.uses;
        return &same->twins;
    }
    known->watch = watch;
    known->twins = std::move(twins);
    return &known->twins;
}

// The kept names of a watched directory, brought up to date; nullptr when it is not watched.
const twin_map* watched_names(const struct stat& dir_info) {
    if (host_entries.notify_fd < 0) return nullptr;
    take_reported_changes();
    for (kept_dir& dir : kept.dirs) {
        if (dir.watch >= 0 && dir.device == dir_info.st_dev && dir.inode == dir_info.st_ino) {
            dir.last_use = ++kept.uses;
            return &dir.twins;
        }
    }
    return nullptr;
}

// The host name `part` reaches in a directory. `info` receives what the exact spelling is when
// that is the one reached (st_mode 0 otherwise; always 0 without `entry_wanted`); `dir_info`,
// when given, is the directory's own.
std::optional<std::string> choose_entry(int dir_fd, const std::string& part, struct stat& info,
                                        const struct stat* dir_info = nullptr,
                                        bool entry_wanted = true) {
    info = {};
    // A watched directory's kept names answer alone when what the entry is is not wanted.
    const twin_map* watched =
        !entry_wanted && dir_info != nullptr ? watched_names(*dir_info) : nullptr;
    if (watched != nullptr) {
        auto found = watched->find(part);
        if (found == watched->end()) return std::nullopt;
        return twin_reached(part, found->second);
    }
    // The exact spelling wins anyway, so a direct look spares the directory's names (and needs
    // no read permission on it, as a plain open by name would not).
    if (::fstatat(dir_fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return part;
    info = {};
    const twin_map* names = dir_names(dir_fd, dir_info);
    if (names == nullptr) return std::nullopt;
    auto found = names->find(part);
    if (found == names->end()) return std::nullopt;
    return twin_reached(part, found->second);
}

std::string joined(const std::string& dir, std::string_view name) {
    if (name.empty()) return dir;
    if (dir == ".") return std::string(name);
    std::string path = dir;
    path += '/';
    path += name;
    return path;
}

int root_of(int drive) {
    return drives.drives[static_cast<std::size_t>(drive)].root_fd;
}

// Directories below a drive's root kept open, so that a name in one is found without resolving
// its path from the root again. Each was reached from the root by directory entries alone, no
// link among them and each name in its exact spelling, and is lent only after every step of
// its path is looked at again: the entry of that name in the directory above still is this
// directory. A directory moved away, removed, or replaced by a link or by another directory
// is therefore resolved from the root again, as the first time (once a call: see host_call). A
// descriptor lent out is closed only once it is back.
struct open_dir {
    bool used = false;
    int drive = 0;
    std::string path; // host names joined by '/' below the root
    struct stat info {};
    int fd = -1;
    std::uint64_t last_use = 0;
    unsigned lent = 0;
    std::uint64_t checked_in = 0;  // the call in which every step of its path was last checked
    std::string dos_path;          // the DOS names that reached it, upper case, joined by '/'
    std::uint64_t dos_path_in = 0; // the call in which they did
};

constexpr std::size_t most_open_dirs = 8;
// How often a directory's lock is taken again when the directory at its place changed while
// another program held it.
constexpr int lock_place_attempts = 3;

struct open_dirs_state {
    std::array<open_dir, most_open_dirs> dirs{};
    std::uint64_t uses = 0;
};

open_dirs_state opened;

// A descriptor of a directory: owned (closed here), lent by an open directory, or the root's.
struct dir_handle {
    int fd = -1;
    bool owned = false;
    open_dir* lender = nullptr;
    dir_handle() = default;
    dir_handle(int fd_, bool owned_) : fd(fd_), owned(owned_) {}
    explicit dir_handle(open_dir& dir) : fd(dir.fd), lender(&dir) {
        ++dir.lent;
        dir.last_use = ++opened.uses;
    }
    dir_handle(dir_handle&& other) noexcept
        : fd(std::exchange(other.fd, -1)), owned(std::exchange(other.owned, false)),
          lender(std::exchange(other.lender, nullptr)) {}
    dir_handle& operator=(dir_handle&& other) noexcept {
        if (this != &other) {
            release();
            fd = std::exchange(other.fd, -1);
            owned = std::exchange(other.owned, false);
            lender = std::exchange(other.lender, nullptr);
        }
        return *this;
    }
    dir_handle(const dir_handle&) = delete;
    dir_handle& operator=(const dir_handle&) = delete;
    ~dir_handle() { release(); }
    void release() {
        if (owned && fd >= 0) ::close(fd);
        if (lender != nullptr) --lender->lent;
        fd = -1;
        owned = false;
        lender = nullptr;
    }
    // What the directory is, when known without asking.
    const struct stat* info() const { return lender != nullptr ? &lender->info : nullptr; }
};

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void close_open_dirs() {
    for (open_dir& dir : opened.dirs) {
        if (dir.used) ::close(dir.fd);
    }
    opened = open_dirs_state{};
}

open_dir* open_dir_of(int drive, const std::string& path) {
    for (open_dir& dir : opened.dirs) {
        if (dir.used && dir.drive == drive && dir.path == path) return &dir;
    }
    return nullptr;
}

// The open directory at a host path whose every step was checked in this call.
open_dir* checked_in_call(int drive, const std::string& path) {
    open_dir* dir = open_dir_of(drive, path);
    return dir != nullptr && calls.current != 0 && dir->checked_in == calls.current ? dir : nullptr;
}

// The open directory that the DOS names `dos_path` reached in this call.
open_dir* reached_in_call(int drive, const std::string& dos_path) {
    if (calls.current == 0) return nullptr;
    for (open_dir& dir : opened.dirs) {
        if (dir.used && dir.drive == drive && dir.dos_path_in == calls.current &&
            dir.checked_in == calls.current && dir.dos_path == dos_path)
            return &dir;
    }
    return nullptr;
}

// The directory `name` of the directory `parent_fd` (itself reached from the root by checked
// entries), at host path `path`, whose entry was just found to be `entry` (by lstat): a kept
// directory lent, or one opened now and kept when there is room; fd -1 when the entry is no
// directory.
dir_handle checked_child(int drive, int parent_fd, const std::string& path, const std::string& name,
                         const struct stat& entry) {
    if (!S_ISDIR(entry.st_mode) || name == "." || name == "..") return {};
    open_dir* slot = open_dir_of(drive, path);
    if (slot != nullptr && same_inode(slot->info, entry)) {
        slot->checked_in = calls.current;
        return dir_handle(*slot);
    }
    int fd = ::openat(parent_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !same_inode(info, entry)) {
        ::close(fd);
        return {};
    }
    if (slot == nullptr) {
        for (open_dir& dir : opened.dirs) {
            if (dir.lent > 0) continue;
            if (slot == nullptr || !dir.used || (slot->used && dir.last_use < slot->last_use))
                slot = &dir;
        }
    }
    if (slot == nullptr || slot->lent > 0) return {fd, true};
    if (slot->used) ::close(slot->fd);
    *slot = open_dir{true, drive, path, info, fd, 0, 0, calls.current, {}, 0};
    return dir_handle(*slot);
}

// A descriptor of the directory at a host path below the root: kept open and checked step by
// step as above when its whole path is, else resolved from the root.
dir_handle dir_at(int drive, const std::string& path, int flags) {
    const int root = root_of(drive);
    if (path == ".") {
        if (flags == (O_PATH | O_DIRECTORY)) return {root, false};
        return {open_beneath(root, path, flags | O_CLOEXEC), true};
    }
    if (flags == (O_PATH | O_DIRECTORY)) {
        if (open_dir* known = checked_in_call(drive, path)) return dir_handle(*known);
        dir_handle dir{root, false};
        std::string walked = ".";
        std::size_t from = 0;
        while (dir.fd >= 0 && from <= path.size()) {
            std::size_t slash = path.find('/', from);
            if (slash == std::string::npos) slash = path.size();
            const std::string name = path.substr(from, slash - from);
            walked = joined(walked, name);
            from = slash + 1;
            struct stat entry {};
            if (open_dir_of(drive, walked) == nullptr || name.empty() ||
                ::fstatat(dir.fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
                dir = {};
                break;
            }
            dir = checked_child(drive, dir.fd, walked, name, entry);
        }
        if (dir.fd >= 0) return dir;
    }
    return {open_beneath(root, path, flags | O_CLOEXEC), true};
}

fs::path host_path_of(const host_place& place) {
    const fs::path& dir = drives.drives[static_cast<std::size_t>(place.drive)].host_dir;
    std::string relative = host_relative(place);
    return relative == "." ? dir : dir / relative;
}

// The directory holding a place, for the *at calls that change its entries: they act on that
// directory alone, which lies beneath the root.
struct place_dir {
    dir_handle handle;
    int fd = -1;
    explicit place_dir(const host_place& place) {
        if (drive_ready(place.drive))
            handle = dir_at(place.drive, place.parent, O_PATH | O_DIRECTORY);
        fd = handle.fd;
    }
};

// The entry itself, never what it leads to.
bool stat_entry(const place_dir& dir, const std::string& name, struct stat& info) {
    return ::fstatat(dir.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A link holds none of the bytes it leads to: removing or replacing it frees nothing.
bool is_link_entry(const place_dir& dir, const host_place& place) {
    struct stat info {};
    return stat_entry(dir, place.name, info) && S_ISLNK(info.st_mode);
}

// What the entry of a place resolves to beneath the root, as fstat(2) tells, or the errno of the
// look that failed: an entry that is no link is looked at in its directory, a link is resolved
// from the root.
int resolve_place(const host_place& place, struct stat& info) {
    if (!place.name.empty() && place.name != "." && place.name != "..") {
        place_dir dir(place);
        if (dir.fd >= 0) {
            if (::fstatat(dir.fd, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISLNK(info.st_mode)) return 0;
            } else if (errno == ENOENT) {
                return ENOENT;
            }
        }
    }
    const int fd = open_host_place(place, O_PATH);
    if (fd < 0) return errno;
    const int result = ::fstat(fd, &info) == 0 ? 0 : ENOENT;
    ::close(fd);
    return result;
}

mode_t current_umask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Removes whatever entry but a directory stands at `name`: a file, a link, a device or a pipe. A
// directory is the user's, never the program's own, and stays.
bool remove_entry(const place_dir& dir, const std::string& name, std::uint64_t& freed_bytes) {
    struct stat info {};
    if (!stat_entry(dir, name, info)) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) return false;
    const bool removed = ::unlinkat(dir.fd, name.c_str(), 0) == 0;
    if (!removed) return errno == ENOENT;
    begin_call_anew();
    if (S_ISREG(info.st_mode)) freed_bytes += static_cast<std::uint64_t>(info.st_size);
    return true;
}

// The permissions of the replaced file, or the usual ones of a new file; a failure leaves the
// work file private, which is the safe side.
void take_permissions(int fd, const struct stat* replaced) {
    if (replaced == nullptr) {
        ::fchmod(fd, new_file_mode & ~current_umask());
        return;
    }
    struct stat own {};
    // A change of group clears the set-id bits, so the mode comes after it.
    if (::fstat(fd, &own) == 0 && own.st_gid != replaced->st_gid) {
        // A group the user may not give stays the work file's own.
        [[maybe_unused]] const int taken = ::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid);
    }
    ::fchmod(fd, replaced->st_mode & permission_bits);
}

// Whether the user may write the ordinary file at a place. DOS keeps read-only as an attribute
// that stops every program, so a file its owner may not write is read-only to root as well.
bool file_writable(const host_place& place) {
    struct stat info {};
    int fd = open_file_place(place, O_WRONLY, info);
    if (fd < 0) return false;
    ::close(fd);
    return (info.st_mode & S_IWUSR) != 0;
}

} // namespace

host_call::host_call() {
    if (calls.depth++ == 0) calls.current = ++calls.begun;
}

host_call::~host_call() {
    if (--calls.depth == 0) calls.current = 0;
}

void host_names_changed() {
    begin_call_anew();
}

void host_entry_reset() {
    close_open_dirs();
    while (!kept.dirs.empty()) forget_dir(kept.dirs.size() - 1);
    kept = kept_dirs_state{};
    if (host_entries.notify_fd >= 0) ::close(host_entries.notify_fd);
    host_entries = host_entry_state{};
    begin_call_anew();
}

std::optional<host_place> find_host_place(const dos_path& path) {
    if (path.error != dos_path_error::none || !drive_ready(path.drive) ||
        is_image_drive(path.drive))
        return std::nullopt;
    for (const std::string& part : path.parts) {
        if (has_wildcard(part)) return std::nullopt;
    }
    host_place place{path.drive, ".", "", true};
    // The root, then each directory on the way: kept open and checked while every step is a
    // directory entry in its exact spelling, else resolved from the root as a path. DOS names
    // whose directory was reached so in this call reach it again.
    dir_handle dir{root_of(path.drive), false};
    bool checked = true;
    std::string dos_path;
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        const std::string& part = path.parts[i];
        const bool last = i + 1 == path.parts.size();
        if (!last && checked) {
            dos_path = joined(i == 0 ? "." : dos_path, part);
            if (open_dir* known = reached_in_call(path.drive, dos_path)) {
                dir = dir_handle(*known);
                place.parent = known->path;
                continue;
            }
        }
        struct stat entry {};
        std::optional<std::string> chosen = choose_entry(dir.fd, part, entry, dir.info(), !last);
        if (last) {
            place.name = chosen.value_or(part);
            place.listed = chosen.has_value();
            return place;
        }
        if (!chosen) return std::nullopt;
        const std::string next = joined(place.parent, *chosen);
        dir_handle child;
        if (checked) child = checked_child(path.drive, dir.fd, next, *chosen, entry);
        if (child.lender != nullptr) {
            child.lender->dos_path = dos_path;
            child.lender->dos_path_in = calls.current;
        }
        if (child.fd < 0) {
            checked = false;
            child = {open_beneath(root_of(path.drive), next, O_PATH | O_DIRECTORY | O_CLOEXEC),
                     true};
            if (child.fd < 0) return std::nullopt;
        }
        dir = std::move(child);
        place.parent = next;
    }
    return place;
}

std::string host_relative(const host_place& place) {
    return joined(place.parent, place.name);
}

int open_host_place(const host_place& place, int flags, mode_t mode, bool parent_only) {
    if (!drive_ready(place.drive)) return -1;
    std::string relative = parent_only ? place.parent : host_relative(place);
    return open_beneath(root_of(place.drive), relative, flags | O_CLOEXEC, mode);
}

host_kind kind_of(const host_place& place) {
    struct stat info {};
    const int error = resolve_place(place, info);
    if (error != 0)
        return error == ENOENT || error == ENOTDIR ? host_kind::missing : host_kind::outside;
    if (S_ISREG(info.st_mode)) return host_kind::file;
    if (S_ISDIR(info.st_mode)) return host_kind::directory;
    return host_kind::other;
}

bool stat_place(const host_place& place, struct stat& info) {
    return resolve_place(place, info) == 0;
}

bool place_holds(const host_place& place, const file_identity& identity) {
    if (!place.listed || place.name.empty()) return false;
    place_dir dir(place);
    return dir.fd >= 0 && name_refers_to(dir.fd, place.name.c_str(), identity);
}

lock_result lock_place_dir(const host_place& place, rewrite_lock& lock) {
    for (int attempt = 0; attempt < lock_place_attempts; ++attempt) {
        place_dir dir(place);
        if (dir.fd < 0) return lock_result::failed;
        bool waited = false;
        const lock_result result = take_rewrite_lock(dir.fd, lock, dir.handle.info(), &waited);
        if (result != lock_result::taken || !waited) return result;
        // While another program held the lock it may have moved the directory or put another
        // in its place: what this call checked before is checked again, and the directory
        // locked must still be the one the place's path leads to.
        begin_call_anew();
        const place_dir now(place);
        struct stat locked_info {};
        struct stat now_info {};
        if (now.fd >= 0 && ::fstat(dir.fd, &locked_info) == 0 && ::fstat(now.fd, &now_info) == 0 &&
            same_inode(locked_info, now_info))
            return result;
        lock.release();
        if (now.fd < 0) return lock_result::failed;
    }
    return lock_result::failed;
}

int open_file_place(const host_place& place, int flags, struct stat& info, mode_t mode) {
    int fd = open_host_place(place, flags | O_NONBLOCK | O_NOCTTY, mode);
    if ((flags & O_CREAT) != 0) begin_call_anew();
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // The status flags the file was opened with, without O_NONBLOCK (the others F_SETFL leaves).
    if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<host_listing_entry> list_host_dir(const host_place& dir) {
    std::vector<host_listing_entry> listing;
    int dir_fd = open_host_place(dir, O_PATH | O_DIRECTORY);
    if (dir_fd < 0) return listing;
    const twin_map* names = dir_names(dir_fd);
    ::close(dir_fd);
    if (names == nullptr) return listing;
    std::string parent = host_relative(dir);
    listing.reserve(names->size());
    for (const auto& [dos_name, twins] : *names) {
        listing.push_back(
            {dos_name, host_place{dir.drive, parent, twin_reached(dos_name, twins), true}});
    }
    return listing;
}

std::optional<host_place> final_place(host_place place) {
    for (int hops = 0; hops <= most_links; ++hops) {
        place_dir dir(place);
        if (dir.fd < 0) return std::nullopt;
        if (!is_link_entry(dir, place)) return place;
        std::array<char, PATH_MAX> text{};
        ssize_t n = ::readlinkat(dir.fd, place.name.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size() || text[0] == '/')
            return std::nullopt;
        // The link's text is taken relative to the directory that holds it; the kernel resolves
        // the result beneath the root when it is opened, so a text that leads out fails there.
        std::string target =
            joined(place.parent, std::string_view(text.data(), static_cast<std::size_t>(n)));
        while (target.size() > 1 && target.back() == '/') target.pop_back();
        std::size_t slash = target.rfind('/');
        place.name = slash == std::string::npos ? target : target.substr(slash + 1);
        place.parent = slash == std::string::npos ? "." : target.substr(0, slash);
        if (place.parent.empty() || place.name == "." || place.name == "..") return std::nullopt;
    }
    return std::nullopt;
}

int create_work_place(const host_place& place, const std::string& dos_name,
                      std::uint64_t& freed_bytes, int* dir_fd) {
    freed_bytes = 0;
    if (place.name.empty() || dos_name.empty()) return -1;
    place_dir dir(place);
    if (dir.fd < 0) return -1;
    // The first create comes straight after the entry the name reaches went: a name found free
    // needs no look before it. Each later one follows the removal of what took the name.
    for (int attempt = 0; attempt <= work_create_attempts; ++attempt) {
        if (place.listed && !remove_entry(dir, place.name, freed_bytes)) return -1;
        if (attempt > 0 && !remove_entry(dir, dos_name, freed_bytes)) return -1;
        int fd =
            ::openat(dir.fd, dos_name.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, work_file_mode);
        if (fd >= 0) begin_call_anew();
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0 && dir_fd != nullptr) {
            *dir_fd = ::fcntl(dir.fd, F_DUPFD_CLOEXEC, 0);
            // Without it nothing could remove the file at a signal: it is not made at all.
            if (*dir_fd < 0) {
                const int saved_errno = errno;
                ::unlinkat(dir.fd, dos_name.c_str(), 0);
                ::close(fd);
                errno = saved_errno;
                return -1;
            }
        }
        return fd;
    }
    return -1;
}

replace_outcome replace_place(const host_place& from, const host_place& to_given,
                              std::uint64_t& freed_bytes, const file_identity* written) {
    freed_bytes = 0;
    if (from.name.empty() || to_given.name.empty()) return replace_outcome::refused;
    place_dir from_dir(from);
    if (from_dir.fd < 0)
        return written != nullptr ? replace_outcome::not_written : replace_outcome::refused;
    // What moves is the ordinary file standing at the name itself: a link standing there would
    // move into the target's place and lead the next rewrite elsewhere.
    int from_fd = ::openat(from_dir.fd, from.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat from_info {};
    const bool is_file =
        from_fd >= 0 && ::fstat(from_fd, &from_info) == 0 && S_ISREG(from_info.st_mode);
    const bool was_written =
        written == nullptr ||
        (is_file && from_info.st_dev == written->device && from_info.st_ino == written->inode);
    if (!is_file || !was_written) {
        if (from_fd >= 0) ::close(from_fd);
        return was_written ? replace_outcome::refused : replace_outcome::not_written;
    }
    std::optional<host_place> to = to_given.listed ? final_place(to_given) : to_given;
    if (!to) {
        ::close(from_fd);
        return replace_outcome::refused;
    }
    place_dir to_dir(*to);
    if (to_dir.fd < 0) {
        ::close(from_fd);
        return replace_outcome::refused;
    }
    struct stat to_info {};
    bool replaces_file = false;
    if (to->listed) {
        // Whatever the name holds must be an ordinary file beneath the root, or a link inside
        // whose target is gone.
        const int error = resolve_place(*to, to_info);
        const bool missing = error == ENOENT || error == ENOTDIR;
        if ((error != 0 && !missing) || (error == 0 && !S_ISREG(to_info.st_mode))) {
            ::close(from_fd);
            return replace_outcome::refused;
        }
        if (error == 0) {
            if (from_info.st_dev == to_info.st_dev && from_info.st_ino == to_info.st_ino) {
                ::close(from_fd);
                return replace_outcome::same_file;
            }
            if (!file_writable(*to)) {
                ::close(from_fd);
                return replace_outcome::refused;
            }
            replaces_file = true;
        }
    }
    take_permissions(from_fd, replaces_file ? &to_info : nullptr);
    ::close(from_fd);
    const bool renamed =
        ::renameat(from_dir.fd, from.name.c_str(), to_dir.fd, to->name.c_str()) == 0;
    begin_call_anew();
    if (!renamed) return replace_outcome::refused;
    if (replaces_file) freed_bytes = static_cast<std::uint64_t>(to_info.st_size);
    return replace_outcome::replaced;
}

bool place_replaceable(const host_place& to_given) {
    if (to_given.name.empty()) return false;
    std::optional<host_place> to = to_given.listed ? final_place(to_given) : to_given;
    if (!to) return false;
    place_dir dir(*to);
    if (dir.fd < 0) return false;
    // A name its look found free is free: the look was this call's.
    if (!to->listed) return true;
    host_kind kind = kind_of(*to);
    if (kind == host_kind::missing) return true;
    return kind == host_kind::file && file_writable(*to);
}

bool remove_file_place(const host_place& place, std::uint64_t& freed_bytes) {
    freed_bytes = 0;
    struct stat info {};
    if (!place.listed || place.name.empty() || !stat_place(place, info)) return false;
    if (!S_ISREG(info.st_mode)) return false;
    place_dir dir(place);
    if (dir.fd < 0) return false;
    bool link = is_link_entry(dir, place);
    if (::unlinkat(dir.fd, place.name.c_str(), 0) != 0) return false;
    begin_call_anew();
    if (!link) freed_bytes = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool rename_place(const host_place& from, const host_place& to) {
    if (!from.listed || from.name.empty() || to.listed || to.name.empty()) return false;
    host_kind kind = kind_of(from);
    if (kind != host_kind::file && kind != host_kind::directory) return false;
    place_dir from_dir(from);
    place_dir to_dir(to);
    if (from_dir.fd < 0 || to_dir.fd < 0) return false;
    const bool renamed =
        ::renameat(from_dir.fd, from.name.c_str(), to_dir.fd, to.name.c_str()) == 0;
    begin_call_anew();
    return renamed;
}

bool make_dir_place(const host_place& place) {
    if (place.name.empty() || place.listed) return false;
    place_dir dir(place);
    if (dir.fd < 0) return false;
    const bool made = ::mkdirat(dir.fd, place.name.c_str(), 0777) == 0;
    begin_call_anew();
    return made;
}

std::optional<fs::path> find_host_path(const dos_path& path) {
    std::optional<host_place> place = find_host_place(path);
    if (!place || !place->listed) return std::nullopt;
    host_kind kind = kind_of(*place);
    if (kind == host_kind::missing || kind == host_kind::outside) return std::nullopt;
    return host_path_of(*place);
}

std::optional<fs::path> host_path_for_create(const dos_path& path) {
    std::optional<host_place> place = find_host_place(path);
    if (!place || place->name.empty()) return std::nullopt;
    if (place->listed && kind_of(*place) == host_kind::outside) return std::nullopt;
    return host_path_of(*place);
}

} // namespace qv::hostdos

#include "hostdos/dos_files.h"

#include "hostdos/drives.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::hostdos {

namespace {

// Handles 0-4 belong to the standard devices; DOS's default table gives a program 20 in all.
constexpr int first_handle = 5;
constexpr int handle_count = 20;
constexpr std::size_t max_dir_chars = 63;
constexpr int attribute_directory = 0x10;

// Where a handle stands in its file and how long the file is are kept here, so that a write
// needs no question to the host; only a drive with limited space needs the size, and asks the
// host for it when another handle reaches the same file and may have changed it.
struct open_file {
    bool used = false;
    int fd = -1;
    int drive = 0;
    bool can_read = false;
    bool can_write = false;
    std::uint64_t position = 0;
    std::uint64_t size_bytes = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool shared = false; // another handle was opened on the same file while this one was open
};

struct dos_files_state {
    std::array<open_file, handle_count> files{};
};

dos_files_state files_state;

open_file* file_of(int handle) {
    if (handle < first_handle || handle >= first_handle + handle_count) return nullptr;
    open_file& file = files_state.files[static_cast<std::size_t>(handle - first_handle)];
    return file.used ? &file : nullptr;
}

// The handle of a file just opened; `info` says what the file is and how long it is now.
int new_handle(int fd, int drive, bool can_read, bool can_write, const struct stat& info) {
    for (std::size_t i = 0; i < files_state.files.size(); ++i) {
        open_file& file = files_state.files[i];
        if (file.used) continue;
        file = open_file{};
        file.used = true;
        file.fd = fd;
        file.drive = drive;
        file.can_read = can_read;
        file.can_write = can_write;
        file.size_bytes = static_cast<std::uint64_t>(info.st_size);
        file.device = info.st_dev;
        file.inode = info.st_ino;
        for (open_file& other : files_state.files) {
            if (&other == &file || !other.used) continue;
            if (other.device == file.device && other.inode == file.inode) {
                other.shared = true;
                file.shared = true;
            }
        }
        return first_handle + static_cast<int>(i);
    }
    ::close(fd);
    return -1;
}

// Checked before a create touches the host, so a full table never leaves a truncated file.
bool handle_free() {
    for (const open_file& file : files_state.files) {
        if (!file.used) return true;
    }
    return false;
}

drive_mount& mount_of(int drive) {
    return drives.drives[static_cast<std::size_t>(drive)];
}

bool writable(const dos_path& path) {
    return path.error == dos_path_error::none && drive_ready(path.drive) &&
           !mount_of(path.drive).read_only;
}

// The entry of a place as an ordinary file, resolved beneath its drive's root. A device or a
// pipe is refused before an open could wait on it.
int open_regular(const host_place& place, int flags, mode_t mode, struct stat& info) {
    int fd = open_host_place(place, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the entry of a place resolves to beneath the root; false when missing or outside.
bool stat_place(const host_place& place, struct stat& info) {
    int fd = open_host_place(place, O_PATH);
    if (fd < 0) return false;
    bool found = ::fstat(fd, &info) == 0;
    ::close(fd);
    return found;
}

// An existing ordinary file named in a listed place, with its size.
bool find_file(const host_place& place, std::uint64_t& size) {
    struct stat info {};
    if (!place.listed || place.name.empty() || !stat_place(place, info)) return false;
    if (!S_ISREG(info.st_mode)) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// The directory holding a place, for the *at calls that change its entries: they act on that
// directory alone, which lies beneath the root.
struct parent_dir {
    int fd = -1;
    explicit parent_dir(const host_place& place)
        : fd(open_host_place(place, O_PATH | O_DIRECTORY, 0, true)) {}
    ~parent_dir() {
        if (fd >= 0) ::close(fd);
    }
    parent_dir(const parent_dir&) = delete;
    parent_dir& operator=(const parent_dir&) = delete;
};

// A link holds none of the bytes it leads to: removing or replacing it frees nothing.
bool is_link_entry(const parent_dir& dir, const host_place& place) {
    struct stat info {};
    return ::fstatat(dir.fd, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(info.st_mode);
}

// The place a chain of links inside the drive ends at, so that a rewrite through a link
// replaces the file it leads to and the link keeps working. Each link's text is taken relative
// to the directory that holds it; the kernel resolves the result beneath the root when it is
// opened, so a text that leads out fails there. Nullopt for an absolute text, a text ending in
// "." or "..", a read error or more than 40 links.
std::optional<host_place> follow_links(host_place place) {
    constexpr int most_links = 40;
    for (int hops = 0; hops <= most_links; ++hops) {
        parent_dir dir(place);
        if (dir.fd < 0) return std::nullopt;
        if (!is_link_entry(dir, place)) return place;
        std::array<char, PATH_MAX> text{};
        ssize_t n = ::readlinkat(dir.fd, place.name.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size() || text[0] == '/')
            return std::nullopt;
        std::string joined =
            place.parent == "."
                ? std::string(text.data(), static_cast<std::size_t>(n))
                : place.parent + "/" + std::string(text.data(), static_cast<std::size_t>(n));
        while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
        std::size_t slash = joined.rfind('/');
        place.name = slash == std::string::npos ? joined : joined.substr(slash + 1);
        place.parent = slash == std::string::npos ? "." : joined.substr(0, slash);
        if (place.parent.empty() || place.name == "." || place.name == "..") return std::nullopt;
    }
    return std::nullopt;
}

// Bytes of a removed or truncated file go back to a drive with limited space.
void give_back(int drive, std::uint64_t bytes) {
    drive_mount& mount = mount_of(drive);
    if (!mount.limited) return;
    std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    mount.free_bytes = bytes > most - mount.free_bytes ? most : mount.free_bytes + bytes;
}

std::string dir_text(const dos_path& path) {
    std::string text;
    for (const std::string& part : path.parts) {
        if (!text.empty()) text += '\\';
        text += part;
    }
    return text;
}

} // namespace

int dos_open(std::string_view path, dos_open_mode mode) {
    dos_path dos = canonical(path);
    bool wants_write = mode != dos_open_mode::read;
    if (wants_write && !writable(dos)) return -1;
    std::optional<host_place> place = find_host_place(dos);
    if (!place || !place->listed || place->name.empty()) return -1;
    int flags = mode == dos_open_mode::read    ? O_RDONLY
                : mode == dos_open_mode::write ? O_WRONLY
                                               : O_RDWR;
    struct stat info {};
    int fd = open_regular(*place, flags, 0, info);
    if (fd < 0) return -1;
    return new_handle(fd, dos.drive, mode != dos_open_mode::write, wants_write, info);
}

int dos_create(std::string_view path) {
    dos_path dos = canonical(path);
    if (!writable(dos) || !handle_free()) return -1;
    std::optional<host_place> place = find_host_place(dos);
    if (!place || place->name.empty()) return -1;
    // Truncated only once opened: a name that leads out is refused before anything changes.
    struct stat info {};
    int fd = open_regular(*place, O_RDWR | O_CREAT, 0666, info);
    if (fd < 0) return -1;
    auto old_size = static_cast<std::uint64_t>(info.st_size);
    if (old_size > 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    give_back(dos.drive, old_size);
    info.st_size = 0;
    return new_handle(fd, dos.drive, true, true, info);
}

long dos_read(int handle, std::span<std::uint8_t> buffer) {
    open_file* file = file_of(handle);
    if (file == nullptr || !file->can_read) return -1;
    std::size_t done = 0;
    bool failed = false;
    while (done < buffer.size()) {
        ssize_t got = ::read(file->fd, buffer.data() + done, buffer.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    file->position += done;
    return failed ? -1 : static_cast<long>(done);
}

long dos_write(int handle, std::span<const std::uint8_t> data) {
    open_file* file = file_of(handle);
    if (file == nullptr || !file->can_write) return -1;
    std::uint64_t old_size = file->size_bytes;
    std::uint64_t start = file->position;

    std::size_t count = data.size();
    drive_mount& mount = mount_of(file->drive);
    if (mount.limited) {
        struct stat info {};
        if (file->shared) {
            if (::fstat(file->fd, &info) != 0) return -1;
            old_size = static_cast<std::uint64_t>(info.st_size);
        }
        // The drive is full where the file would end with every free byte taken; the gap of a
        // seek past the end takes room too.
        std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t limit =
            mount.free_bytes > most - old_size ? most : old_size + mount.free_bytes;
        std::uint64_t room = limit > start ? limit - start : 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    }

    std::size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(file->fd, data.data() + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    // Only bytes written make a file grow: it ends where they end, or where it ended.
    if (done > 0) {
        file->position = start + done;
        file->size_bytes = std::max(old_size, file->position);
        std::uint64_t grown = file->size_bytes - old_size;
        if (mount.limited) mount.free_bytes -= std::min(grown, mount.free_bytes);
    }
    if (done == 0 && count > 0) return -1;
    return static_cast<long>(done);
}

long dos_seek(int handle, long offset, int whence) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    int host_whence = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (host_whence < 0) return -1;
    off_t position = ::lseek(file->fd, static_cast<off_t>(offset), host_whence);
    if (position < 0) return -1;
    file->position = static_cast<std::uint64_t>(position);
    return static_cast<long>(position);
}

bool dos_space_limited(int handle) {
    open_file* file = file_of(handle);
    return file != nullptr && mount_of(file->drive).limited;
}

int dos_close(int handle) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    int result = ::close(file->fd);
    *file = open_file{};
    return result == 0 ? 0 : -1;
}

int dos_flush(int handle) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    return ::fsync(file->fd) == 0 ? 0 : -1;
}

int dos_delete(std::string_view path) {
    dos_path dos = canonical(path);
    if (!writable(dos)) return -1;
    std::optional<host_place> place = find_host_place(dos);
    std::uint64_t size = 0;
    if (!place || !find_file(*place, size)) return -1;
    parent_dir dir(*place);
    if (dir.fd < 0) return -1;
    bool link = is_link_entry(dir, *place);
    if (::unlinkat(dir.fd, place->name.c_str(), 0) != 0) return -1;
    give_back(dos.drive, link ? 0 : size);
    return 0;
}

int dos_rename(std::string_view from, std::string_view to) {
    dos_path source = canonical(from);
    dos_path target = canonical(to);
    if (!writable(source) || !writable(target) || source.drive != target.drive) return -1;
    if (source.parts.empty() || target.parts.empty()) return -1;
    std::optional<host_place> host_from = find_host_place(source);
    if (!host_from || !host_from->listed) return -1;
    host_kind kind = kind_of(*host_from);
    if (kind != host_kind::file && kind != host_kind::directory) return -1;
    std::optional<host_place> host_to = find_host_place(target);
    if (!host_to || host_to->listed) return -1;
    parent_dir from_dir(*host_from);
    parent_dir to_dir(*host_to);
    if (from_dir.fd < 0 || to_dir.fd < 0) return -1;
    return ::renameat(from_dir.fd, host_from->name.c_str(), to_dir.fd, host_to->name.c_str()) == 0
               ? 0
               : -1;
}

int dos_replace(std::string_view from, std::string_view to) {
    dos_path source = canonical(from);
    dos_path target = canonical(to);
    if (!writable(source) || !writable(target) || source.drive != target.drive) return -1;
    std::optional<host_place> host_from = find_host_place(source);
    std::uint64_t from_size = 0;
    if (!host_from || !find_file(*host_from, from_size)) return -1;
    std::optional<host_place> host_to = find_host_place(target);
    if (!host_to || host_to->name.empty()) return -1;
    if (host_to->listed) {
        host_to = follow_links(*host_to);
        if (!host_to) return -1;
    }
    parent_dir from_dir(*host_from);
    parent_dir to_dir(*host_to);
    if (from_dir.fd < 0 || to_dir.fd < 0) return -1;
    std::uint64_t old_size = 0;
    if (host_to->listed) {
        // Whatever the name holds must be an ordinary file beneath the root, or a link inside
        // whose target is gone.
        host_kind kind = kind_of(*host_to);
        if (kind != host_kind::file && kind != host_kind::missing) return -1;
        struct stat from_info {};
        struct stat to_info {};
        if (kind == host_kind::file) {
            if (!stat_place(*host_from, from_info) || !stat_place(*host_to, to_info)) return -1;
            if (from_info.st_dev == to_info.st_dev && from_info.st_ino == to_info.st_ino) return 0;
            if (!is_link_entry(to_dir, *host_to)) {
                old_size = static_cast<std::uint64_t>(to_info.st_size);
            }
        }
    }
    if (::renameat(from_dir.fd, host_from->name.c_str(), to_dir.fd, host_to->name.c_str()) != 0) {
        return -1;
    }
    give_back(target.drive, old_size);
    return 0;
}

bool dos_replaceable(std::string_view to) {
    dos_path target = canonical(to);
    if (!writable(target)) return false;
    std::optional<host_place> place = find_host_place(target);
    if (!place || place->name.empty()) return false;
    if (place->listed) place = follow_links(*place);
    if (!place) return false;
    parent_dir dir(*place);
    if (dir.fd < 0) return false;
    host_kind kind = kind_of(*place);
    if (kind == host_kind::missing) return true;
    if (kind != host_kind::file) return false;
    struct stat info {};
    int fd = open_regular(*place, O_WRONLY, 0, info);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool dos_exists(std::string_view path) {
    std::optional<host_place> place = find_host_place(canonical(path));
    return place && place->listed && !place->name.empty() && kind_of(*place) == host_kind::file;
}

bool dos_same_entry(std::string_view a, std::string_view b) {
    auto identify = [](std::string_view path, struct stat& info) {
        std::optional<host_place> place = find_host_place(canonical(path));
        if (!place || (!place->listed && !place->name.empty())) return false;
        return stat_place(*place, info);
    };
    struct stat info_a {};
    struct stat info_b {};
    if (!identify(a, info_a) || !identify(b, info_b)) return false;
    return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

int dos_make_dir(std::string_view path) {
    dos_path dos = canonical(path);
    if (!writable(dos) || dir_text(dos).size() > max_dir_chars) return -1;
    std::optional<host_place> place = find_host_place(dos);
    if (!place || place->name.empty() || place->listed) return -1;
    parent_dir dir(*place);
    if (dir.fd < 0) return -1;
    return ::mkdirat(dir.fd, place->name.c_str(), 0777) == 0 ? 0 : -1;
}

int dos_change_dir(std::string_view path) {
    dos_path dos = canonical(path);
    std::optional<host_place> place = find_host_place(dos);
    if (!place || kind_of(*place) != host_kind::directory) return -1;
    std::string text = dir_text(dos);
    if (text.size() > max_dir_chars) return -1;
    drives.current_dirs[static_cast<std::size_t>(dos.drive)] = text;
    return 0;
}

int dos_get_current_drive() {
    return drives.current_drive;
}

void dos_set_current_drive(int drive) {
    if (drive >= 0 && drive < 26) drives.current_drive = drive;
}

int dos_get_current_dir(int drive_1based, std::string& out) {
    int drive = drive_1based == 0 ? drives.current_drive : drive_1based - 1;
    if (!drive_ready(drive)) return -1;
    out = drives.current_dirs[static_cast<std::size_t>(drive)];
    return 0;
}

bool dos_find_first(std::string_view pattern, int attribute, dos_search& search,
                    std::string& name) {
    search = dos_search{};
    dos_path dos = canonical(pattern, true);
    if (dos.error != dos_path_error::none || dos.parts.empty()) return false;
    search.pattern = dos.parts.back();
    dos.parts.pop_back();
    std::optional<host_place> dir = find_host_place(dos);
    if (!dir) return false;
    // Each name shows what opening it reaches: its twin, resolved beneath the root.
    for (const host_listing_entry& entry : list_host_dir(*dir)) {
        if (!dos_name_matches(search.pattern, entry.dos_name)) continue;
        host_kind kind = kind_of(entry.place);
        bool wanted = kind == host_kind::file ||
                      ((attribute & attribute_directory) != 0 && kind == host_kind::directory);
        if (wanted) search.names.push_back(entry.dos_name);
    }
    return dos_find_next(search, name);
}

bool dos_find_next(dos_search& search, std::string& name) {
    if (search.next >= search.names.size()) return false;
    name = search.names[search.next++];
    return true;
}

void dos_files_reset() {
    for (open_file& file : files_state.files) {
        if (file.used) ::close(file.fd);
        file = open_file{};
    }
}

} // namespace qv::hostdos

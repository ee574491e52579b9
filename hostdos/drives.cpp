#include "hostdos/drives.h"

#include "hostdos/beneath.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qv::hostdos {

drives_state drives;

namespace {

namespace fs = std::filesystem;

char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_name(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = upper_ascii(c);
    return upper;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool parse_kilobytes(std::string_view text, std::uint64_t& bytes) {
    std::uint64_t kilobytes = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kilobytes);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return false;
    if (kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024) return false;
    bytes = kilobytes * 1024;
    return true;
}

// Parses and opens one entry; false with the cause of the refusal.
bool parse_mount(std::string_view entry, int& drive, drive_mount& mount, std::string& cause) {
    const std::size_t equals = entry.find('=');
    if (equals != 1) {
        cause = "not LETTER=directory";
        return false;
    }
    const char letter = upper_ascii(entry[0]);
    if (letter < 'A' || letter > 'Z') {
        cause = "the drive letter is not one of A to Z";
        return false;
    }
    drive = letter - 'A';

    std::vector<std::string_view> fields = split(entry.substr(2), ',');
    if (fields[0].empty()) {
        cause = "no directory given";
        return false;
    }
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::string_view option = fields[i];
        if (option == "ro") {
            mount.read_only = true;
        } else if (option.starts_with("free=")) {
            if (!parse_kilobytes(option.substr(5), mount.free_bytes)) {
                cause = "bad free space \"" + std::string(option) + "\" (free=K, K kilobytes)";
                return false;
            }
            mount.limited = true;
        } else {
            cause = option.empty() ? std::string("an empty option (the options are ro and free=K)")
                                   : "unknown option \"" + std::string(option) +
                                         "\" (the options are ro and free=K)";
            return false;
        }
    }

    std::error_code error;
    fs::path dir = fs::absolute(fs::path(fields[0]), error);
    if (error) {
        cause = error.message();
        return false;
    }
    // The root is held open: every later lookup resolves beneath this very directory.
    mount.root_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mount.root_fd < 0) {
        cause = errno == ENOENT    ? "no such directory"
                : errno == ENOTDIR ? "not a directory"
                                   : std::string(std::strerror(errno));
        return false;
    }
    mount.host_dir = dir;
    mount.mounted = true;
    return true;
}

void close_roots(drives_state& state) {
    for (drive_mount& mount : state.drives) {
        if (mount.root_fd >= 0) ::close(mount.root_fd);
        mount.root_fd = -1;
    }
}

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// The twin rule: the spelling of the DOS name itself first, then the byte-wise smallest.
bool twin_wins(std::string_view candidate, std::string_view chosen, std::string_view dos_name) {
    if (chosen == dos_name) return false;
    return candidate == dos_name || candidate < chosen;
}

// Reads a directory opened for reading (and closes it), calling `take` with each host name that
// is a valid 8.3 name and its upper-case form.
template <typename take_fn> bool read_dir_names(int dir_fd, take_fn take) {
    DIR* dir = ::fdopendir(dir_fd);
    if (dir == nullptr) {
        ::close(dir_fd);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (is_valid_83_name(name)) take(name, upper_name(name));
        errno = 0;
    }
    bool read_all = errno == 0;
    ::closedir(dir);
    return read_all;
}

// The host name `part` reaches in a directory (its descriptor closed here).
std::optional<std::string> choose_entry(int dir_fd, const std::string& part) {
    struct stat info {};
    // The exact spelling wins anyway, so a direct look spares reading the directory (and needs
    // no read permission on it, as a plain open by name would not).
    bool exact = ::fstatat(dir_fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    int list_fd = exact ? -1 : ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir_fd);
    if (exact) return part;
    if (list_fd < 0) return std::nullopt;
    std::optional<std::string> best;
    bool read_all = read_dir_names(list_fd, [&](std::string_view name, const std::string& upper) {
        if (upper == part && (!best || twin_wins(name, *best, part))) best = std::string(name);
    });
    if (!read_all) return std::nullopt;
    return best;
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

fs::path host_path_of(const host_place& place) {
    const fs::path& dir = drives.drives[static_cast<std::size_t>(place.drive)].host_dir;
    std::string relative = host_relative(place);
    return relative == "." ? dir : dir / relative;
}

} // namespace

void drives_reset() {
    close_roots(drives);
    drives = drives_state{};
}

bool mount_drives(std::string_view text, mount_refusal& refusal) {
    drives_state mounted;
    bool any = false;
    for (std::string_view entry : split(text, ';')) {
        if (entry.empty()) continue;
        int drive = 0;
        drive_mount mount;
        std::string cause;
        bool parsed = parse_mount(entry, drive, mount, cause);
        if (parsed && mounted.drives[static_cast<std::size_t>(drive)].mounted) {
            parsed = false;
            cause = std::string("drive ") + static_cast<char>('A' + drive) + ": given twice";
        }
        if (!parsed) {
            if (mount.root_fd >= 0) ::close(mount.root_fd);
            close_roots(mounted);
            refusal = mount_refusal{std::string(entry), cause};
            drives_reset();
            return false;
        }
        mounted.drives[static_cast<std::size_t>(drive)] = mount;
        any = true;
    }
    drives_reset();
    if (!any) {
        refusal = mount_refusal{std::string(), "no drive given (LETTER=directory, joined by ';')"};
        return false;
    }
    drives = mounted;
    return true;
}

bool mount_drives(std::string_view text, std::string& bad_token) {
    mount_refusal refusal;
    if (mount_drives(text, refusal)) return true;
    bad_token = refusal.entry;
    return false;
}

std::string describe_mount_refusal(const mount_refusal& refusal) {
    if (refusal.entry.empty()) return "QV_DRIVES: " + refusal.cause;
    std::string shown;
    for (char c : refusal.entry) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return "QV_DRIVES: \"" + shown + "\": " + refusal.cause;
}

bool set_current_from_text(std::string_view text) {
    if (text.size() < 2 || text[1] != ':') return false;
    dos_path path = canonical(text);
    if (path.error != dos_path_error::none) return false;
    std::optional<host_place> place = find_host_place(path);
    if (!place || kind_of(*place) != host_kind::directory) return false;
    std::string dir;
    for (const std::string& part : path.parts) {
        if (!dir.empty()) dir += '\\';
        dir += part;
    }
    if (dir.size() > 63) return false;
    drives.current_drive = path.drive;
    drives.current_dirs[static_cast<std::size_t>(path.drive)] = dir;
    return true;
}

dos_path canonical(std::string_view text, bool allow_wildcards) {
    return canonicalise_dos_path(text, drives.current_drive, drives.current_dirs, allow_wildcards);
}

std::optional<host_place> find_host_place(const dos_path& path) {
    if (path.error != dos_path_error::none || !drive_ready(path.drive)) return std::nullopt;
    for (const std::string& part : path.parts) {
        if (has_wildcard(part)) return std::nullopt;
    }
    host_place place{path.drive, ".", "", true};
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        const std::string& part = path.parts[i];
        int dir_fd =
            open_beneath(root_of(path.drive), place.parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0) return std::nullopt;
        std::optional<std::string> chosen = choose_entry(dir_fd, part);
        if (i + 1 == path.parts.size()) {
            place.name = chosen.value_or(part);
            place.listed = chosen.has_value();
            return place;
        }
        if (!chosen) return std::nullopt;
        place.parent = joined(place.parent, *chosen);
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
    int fd = open_host_place(place, O_PATH);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? host_kind::missing : host_kind::outside;
    struct stat info {};
    int result = ::fstat(fd, &info);
    ::close(fd);
    if (result != 0) return host_kind::missing;
    if (S_ISREG(info.st_mode)) return host_kind::file;
    if (S_ISDIR(info.st_mode)) return host_kind::directory;
    return host_kind::other;
}

std::vector<host_listing_entry> list_host_dir(const host_place& dir) {
    std::vector<host_listing_entry> listing;
    int dir_fd = open_host_place(dir, O_RDONLY | O_DIRECTORY);
    if (dir_fd < 0) return listing;
    std::map<std::string, std::string> twins; // DOS name to the host name it reaches
    bool read_all = read_dir_names(dir_fd, [&](std::string_view name, const std::string& upper) {
        auto [it, added] = twins.try_emplace(upper, name);
        if (!added && twin_wins(name, it->second, upper)) it->second = name;
    });
    if (!read_all) return listing;
    std::string parent = host_relative(dir);
    for (auto& [dos_name, host_name] : twins) {
        listing.push_back({dos_name, host_place{dir.drive, parent, host_name, true}});
    }
    return listing;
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

bool drive_ready(int drive) {
    return drive >= 0 && drive < 26 && drives.drives[static_cast<std::size_t>(drive)].mounted;
}

} // namespace qv::hostdos

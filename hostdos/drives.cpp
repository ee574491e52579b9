#include "hostdos/drives.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>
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

bool parse_mount(std::string_view entry, int& drive, drive_mount& mount) {
    std::size_t equals = entry.find('=');
    if (equals != 1) return false;
    char letter = upper_ascii(entry[0]);
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';

    std::vector<std::string_view> fields = split(entry.substr(2), ',');
    if (fields[0].empty()) return false;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::string_view option = fields[i];
        if (option == "ro") {
            mount.read_only = true;
        } else if (option.starts_with("free=")) {
            if (!parse_kilobytes(option.substr(5), mount.free_bytes)) return false;
            mount.limited = true;
        } else {
            return false;
        }
    }

    std::error_code error;
    fs::path dir = fs::absolute(fs::path(fields[0]), error);
    if (error || !fs::is_directory(dir, error)) return false;
    mount.host_dir = dir;
    mount.mounted = true;
    return true;
}

// The host entry of `dir` whose 8.3 name is `part`; an exact spelling wins over others that
// differ only in case, so the choice never depends on the order of the listing.
std::optional<fs::path> find_entry(const fs::path& dir, const std::string& part) {
    std::error_code error;
    // The exact spelling wins anyway, so a direct look spares reading the directory.
    if (is_valid_83_name(part) && fs::exists(fs::symlink_status(dir / part, error))) {
        return dir / part;
    }
    fs::directory_iterator it(dir, error);
    if (error) return std::nullopt;
    std::optional<std::string> best;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!is_valid_83_name(name) || upper_name(name) != part) continue;
        if (!best || name == part || (*best != part && name < *best)) best = name;
    }
    if (error || !best) return std::nullopt;
    return dir / *best;
}

} // namespace

void drives_reset() {
    drives = drives_state{};
}

bool mount_drives(std::string_view text, std::string& bad_token) {
    drives_state mounted;
    for (std::string_view entry : split(text, ';')) {
        if (entry.empty()) continue;
        int drive = 0;
        drive_mount mount;
        if (!parse_mount(entry, drive, mount) ||
            mounted.drives[static_cast<std::size_t>(drive)].mounted) {
            bad_token = entry;
            drives_reset();
            return false;
        }
        mounted.drives[static_cast<std::size_t>(drive)] = mount;
    }
    drives = mounted;
    return true;
}

bool set_current_from_text(std::string_view text) {
    if (text.size() < 2 || text[1] != ':') return false;
    dos_path path = canonical(text);
    if (path.error != dos_path_error::none) return false;
    std::optional<fs::path> host = find_host_path(path);
    std::error_code error;
    if (!host || !fs::is_directory(*host, error)) return false;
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

std::optional<fs::path> find_host_path(const dos_path& path) {
    if (path.error != dos_path_error::none || !drive_ready(path.drive)) return std::nullopt;
    fs::path host = drives.drives[static_cast<std::size_t>(path.drive)].host_dir;
    for (const std::string& part : path.parts) {
        std::optional<fs::path> entry = find_entry(host, part);
        if (!entry) return std::nullopt;
        host = *entry;
    }
    return host;
}

std::optional<fs::path> host_path_for_create(const dos_path& path) {
    if (path.error != dos_path_error::none || path.parts.empty()) return std::nullopt;
    const std::string& name = path.parts.back();
    if (name.find_first_of("*?") != std::string::npos) return std::nullopt;
    dos_path parent = path;
    parent.parts.pop_back();
    std::optional<fs::path> dir = find_host_path(parent);
    std::error_code error;
    if (!dir || !fs::is_directory(*dir, error)) return std::nullopt;
    if (std::optional<fs::path> existing = find_entry(*dir, name)) return existing;
    return *dir / name;
}

bool drive_ready(int drive) {
    return drive >= 0 && drive < 26 && drives.drives[static_cast<std::size_t>(drive)].mounted;
}

} // namespace qv::hostdos

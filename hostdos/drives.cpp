/*
 * Turns a mount list such as "A=disk,ro;C=/home/me/dos,free=100" into the table of 26 drives that
 * path lookups read. Each entry is split, checked and opened into tables local to mount_drives,
 * and they become the global state only when the whole list is sound. A directory is held through
 * an open descriptor, while a disk image goes to the image drives' own state. The current drive
 * and directories live in the same global state, so they are set after mounting, and canonical
 * reads them for each path it resolves.
 */
#include "hostdos/drives.h"

#include "hostdos/host_entry.h"
#include "hostdos/image_drive.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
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

// Empty pieces are kept and there is always at least one: "a,,b" gives "a", "" and "b", and an
// empty text gives one empty piece. The pieces are views into `text` and live no longer than it
// does.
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

// The whole text must be digits: "100" gives 102400 bytes, while "100k", "-1" and " 5" are
// refused. The limit is checked before multiplying, so the product cannot wrap, and `bytes` is
// left alone on failure.
bool parse_kilobytes(std::string_view text, std::uint64_t& bytes) {
    std::uint64_t kilobytes = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kilobytes);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return false;
    if (kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024) return false;
    bytes = kilobytes * 1024;
    return true;
}

// Parses and opens one entry; false with the cause of the refusal. An image is mounted into
// `images`, which the mount list takes over once every entry is sound.
bool parse_mount(std::string_view entry, int& drive, drive_mount& mount, image_drives_state& images,
                 std::string& cause) {
    // The first '=' must stand right after a single letter; a later one belongs to the host path
    // or an option.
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

    // Position 2 is past the letter and '='. Since ',' separates options and ';' separates
    // entries, a host path holding either cannot be given here.
    std::vector<std::string_view> fields = split(entry.substr(2), ',');
    if (fields[0].empty()) {
        cause = "no directory given";
        return false;
    }
    // 0 means that no part= was given.
    int partition = 0;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::string_view option = fields[i];
        if (option.starts_with("part=")) {
            const std::string_view number = option.substr(5);
            if (number.size() != 1 || number[0] < '1' || number[0] > '4') {
                cause = "bad partition \"" + std::string(option) + "\" (part=N, N from 1 to 4)";
                return false;
            }
            partition = number[0] - '0';
        } else if (option == "ro") {
            mount.read_only = true;
        } else if (option.starts_with("free=")) {
            if (!parse_kilobytes(option.substr(5), mount.free_bytes)) {
                cause = "bad free space \"" + std::string(option) + "\" (free=K, K kilobytes)";
                return false;
            }
            mount.limited = true;
        } else {
            cause = option.empty()
                        ? std::string("an empty option (the options are ro, free=K and part=N)")
                        : "unknown option \"" + std::string(option) +
                              "\" (the options are ro, free=K and part=N)";
            return false;
        }
    }

    std::error_code error;
    // A relative path is fixed against the working directory of this moment, so a later change of
    // it does not move the drive.
    fs::path dir = fs::absolute(fs::path(fields[0]), error);
    if (error) {
        cause = error.message();
        return false;
    }
    struct stat info {};
    // stat follows links, so a link to an image file counts as the image. When it fails, the open
    // further down fails in its turn and supplies the cause.
    if (::stat(dir.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (mount.limited) {
            cause = "free=K is for directories (an image's free space is its own)";
            return false;
        }
        // One image on two drives of one list: the second would be refused as in use by
        // another program, which it is not; two read-only mounts share it.
        for (std::size_t other = 0; other < images.volumes.size(); ++other) {
            const fatimage::fat_volume& v = images.volumes[other];
            struct stat held {};
            if (!images.mounted[other] || ::fstat(v.image.fd, &held) != 0 ||
                held.st_dev != info.st_dev || held.st_ino != info.st_ino ||
                (v.read_only && mount.read_only))
                continue;
            cause = std::string("the image is drive ") + static_cast<char>('A' + other) +
                    ": already (two drives share an image only read-only)";
            return false;
        }
        // The slot may already hold the volume of an earlier entry with the same letter, because
        // mount_drives finds the repetition only after this function returns.
        images.volumes[static_cast<std::size_t>(drive)] = {};
        if (!fatimage::mount_image(dir, {mount.read_only, partition},
                                   images.volumes[static_cast<std::size_t>(drive)], cause))
            return false;
        // Marked only once the image is mounted: the search above reads the descriptor of marked
        // slots alone.
        images.mounted[static_cast<std::size_t>(drive)] = true;
        mount.host_dir = dir;
        mount.image = true;
        mount.mounted = true;
        return true;
    }
    if (partition != 0) {
        cause = "part=N is for disk images";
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

// A drive_mount is a plain copyable record that does not close its descriptor, so of several
// copies just one may be passed here. Setting -1 makes a second call harmless.
void close_roots(drives_state& state) {
    for (drive_mount& mount : state.drives) {
        if (mount.root_fd >= 0) ::close(mount.root_fd);
        mount.root_fd = -1;
    }
}

} // namespace

// The directories kept open below the roots go before the roots themselves. The roots are closed
// before the assignment, which would otherwise lose their numbers. The fresh state also returns
// the current drive to C: (2) and every current directory to the root.
void drives_reset() {
    host_entry_reset();
    image_drives_reset();
    close_roots(drives);
    drives = drives_state{};
}

// The previous mounts stay in place while the new list is parsed, but a refused list unmounts them
// too. Empty entries are skipped, so a trailing ';' does no harm.
bool mount_drives(std::string_view text, mount_refusal& refusal) {
    drives_state mounted;
    image_drives_state images;
    bool any = false;
    for (std::string_view entry : split(text, ';')) {
        if (entry.empty()) continue;
        int drive = 0;
        drive_mount mount;
        std::string cause;
        bool parsed = parse_mount(entry, drive, mount, images, cause);
        if (parsed && mounted.drives[static_cast<std::size_t>(drive)].mounted) {
            parsed = false;
            cause = std::string("drive ") + static_cast<char>('A' + drive) + ": given twice";
        }
        if (!parsed) {
            // An entry refused for a repeated letter has already opened its root, and it is not in
            // `mounted` yet, so close_roots would miss it.
            if (mount.root_fd >= 0) ::close(mount.root_fd);
            close_roots(mounted);
            refusal = mount_refusal{std::string(entry), cause};
            drives_reset();
            return false;
        }
        // The copy takes over the descriptor; from here on it is closed through `mounted`.
        mounted.drives[static_cast<std::size_t>(drive)] = mount;
        any = true;
    }
    // Must come before the new state is installed: run afterwards, it would close the new roots
    // and drop the new images.
    drives_reset();
    if (!any) {
        refusal = mount_refusal{std::string(), "no drive given (LETTER=directory, joined by ';')"};
        return false;
    }
    drives = mounted;
    adopt_image_drives(images);
    return true;
}

// On failure `bad_token` is empty when the list named no drive; on success it is untouched.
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
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they are kept, so UTF-8 names show whole.
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return "QV_DRIVES: \"" + shown + "\": " + refusal.cause;
}

// Nothing is changed until every check has passed, so a false result leaves the current drive and
// directory as they were.
bool set_current_from_text(std::string_view text) {
    if (text.size() < 2 || text[1] != ':') return false;
    dos_path path = canonical(text);
    if (path.error != dos_path_error::none) return false;
    if (is_image_drive(path.drive)) {
        if (!image_is_directory(path)) return false;
    } else {
        std::optional<host_place> place = find_host_place(path);
        // find_host_place also returns a place when the last name does not exist, so the kind has
        // to be asked for.
        if (!place || kind_of(*place) != host_kind::directory) return false;
    }
    // Parts "QV" and "DATA" become "QV\DATA", and the root becomes an empty string, the form
    // dos_current_dirs keeps.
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

// The mounts are not consulted: the result may name a drive that is not mounted, which drive_ready
// tells.
dos_path canonical(std::string_view text, bool allow_wildcards) {
    return canonicalise_dos_path(text, drives.current_drive, drives.current_dirs, allow_wildcards);
}

// Any number may be asked about; the range is tested before it is used as an index.
bool drive_ready(int drive) {
    return drive >= 0 && drive < 26 && drives.drives[static_cast<std::size_t>(drive)].mounted;
}

} // namespace qv::hostdos

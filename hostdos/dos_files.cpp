#include "hostdos/dos_files.h"

#include "hostdos/drives.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qv::hostdos {

namespace {

namespace fs = std::filesystem;

// Handles 0-4 belong to the standard devices; DOS's default table gives a program 20 in all.
constexpr int first_handle = 5;
constexpr int handle_count = 20;
constexpr std::size_t max_dir_chars = 63;
constexpr int attribute_directory = 0x10;

struct open_file {
    bool used = false;
    int fd = -1;
    int drive = 0;
    bool can_read = false;
    bool can_write = false;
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

int new_handle(int fd, int drive, bool can_read, bool can_write) {
    for (std::size_t i = 0; i < files_state.files.size(); ++i) {
        open_file& file = files_state.files[i];
        if (file.used) continue;
        file = open_file{true, fd, drive, can_read, can_write};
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

bool is_file(const fs::path& host) {
    std::error_code error;
    return fs::is_regular_file(host, error);
}

bool is_dir(const fs::path& host) {
    std::error_code error;
    return fs::is_directory(host, error);
}

std::uint64_t size_of(const fs::path& host) {
    std::error_code error;
    std::uintmax_t size = fs::file_size(host, error);
    return error ? 0 : size;
}

// Bytes of a removed or truncated file go back to a drive with limited space.
void give_back(int drive, std::uint64_t bytes) {
    drive_mount& mount = mount_of(drive);
    if (mount.limited) mount.free_bytes += bytes;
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
    std::optional<fs::path> host = find_host_path(dos);
    if (!host || !is_file(*host)) return -1;
    int flags = mode == dos_open_mode::read    ? O_RDONLY
                : mode == dos_open_mode::write ? O_WRONLY
                                               : O_RDWR;
    int fd = ::open(host->c_str(), flags | O_CLOEXEC);
    if (fd < 0) return -1;
    return new_handle(fd, dos.drive, mode != dos_open_mode::write, wants_write);
}

int dos_create(std::string_view path) {
    dos_path dos = canonical(path);
    if (!writable(dos) || !handle_free()) return -1;
    std::optional<fs::path> host = host_path_for_create(dos);
    if (!host) return -1;
    std::error_code error;
    bool existed = fs::exists(*host, error);
    if (existed && !is_file(*host)) return -1;
    std::uint64_t old_size = existed ? size_of(*host) : 0;
    int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    give_back(dos.drive, old_size);
    return new_handle(fd, dos.drive, true, true);
}

long dos_read(int handle, std::span<std::uint8_t> buffer) {
    open_file* file = file_of(handle);
    if (file == nullptr || !file->can_read) return -1;
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t got = ::read(file->fd, buffer.data() + done, buffer.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

long dos_write(int handle, std::span<const std::uint8_t> data) {
    open_file* file = file_of(handle);
    if (file == nullptr || !file->can_write) return -1;
    struct stat info {};
    if (::fstat(file->fd, &info) != 0) return -1;
    off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    if (position < 0) return -1;
    auto old_size = static_cast<std::uint64_t>(info.st_size);
    auto start = static_cast<std::uint64_t>(position);

    std::size_t count = data.size();
    drive_mount& mount = mount_of(file->drive);
    if (mount.limited) {
        std::uint64_t limit = old_size + mount.free_bytes;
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
    std::uint64_t end = start + done;
    if (mount.limited && end > old_size) mount.free_bytes -= end - old_size;
    if (done == 0 && count > 0) return -1;
    return static_cast<long>(done);
}

long dos_seek(int handle, long offset, int whence) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    int host_whence = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (host_whence < 0) return -1;
    off_t position = ::lseek(file->fd, static_cast<off_t>(offset), host_whence);
    return position < 0 ? -1 : static_cast<long>(position);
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
    std::optional<fs::path> host = find_host_path(dos);
    if (!host || !is_file(*host)) return -1;
    std::uint64_t size = size_of(*host);
    std::error_code error;
    if (!fs::remove(*host, error) || error) return -1;
    give_back(dos.drive, size);
    return 0;
}

int dos_rename(std::string_view from, std::string_view to) {
    dos_path source = canonical(from);
    dos_path target = canonical(to);
    if (!writable(source) || !writable(target) || source.drive != target.drive) return -1;
    if (source.parts.empty() || target.parts.empty()) return -1;
    std::optional<fs::path> host_from = find_host_path(source);
    if (!host_from || find_host_path(target)) return -1;
    std::optional<fs::path> host_to = host_path_for_create(target);
    if (!host_to) return -1;
    std::error_code error;
    fs::rename(*host_from, *host_to, error);
    return error ? -1 : 0;
}

int dos_replace(std::string_view from, std::string_view to) {
    dos_path source = canonical(from);
    dos_path target = canonical(to);
    if (!writable(source) || !writable(target) || source.drive != target.drive) return -1;
    std::optional<fs::path> host_from = find_host_path(source);
    if (!host_from || !is_file(*host_from)) return -1;
    std::optional<fs::path> host_to = host_path_for_create(target);
    if (!host_to) return -1;
    std::error_code error;
    bool target_exists = fs::exists(*host_to, error);
    if (target_exists && !is_file(*host_to)) return -1;
    if (target_exists && fs::equivalent(*host_from, *host_to, error)) return 0;
    std::uint64_t old_size = target_exists ? size_of(*host_to) : 0;
    fs::rename(*host_from, *host_to, error);
    if (error) return -1;
    give_back(target.drive, old_size);
    return 0;
}

bool dos_exists(std::string_view path) {
    std::optional<fs::path> host = find_host_path(canonical(path));
    return host && is_file(*host);
}

int dos_make_dir(std::string_view path) {
    dos_path dos = canonical(path);
    if (!writable(dos) || dir_text(dos).size() > max_dir_chars) return -1;
    std::optional<fs::path> host = host_path_for_create(dos);
    std::error_code error;
    if (!host || fs::exists(*host, error)) return -1;
    return fs::create_directory(*host, error) && !error ? 0 : -1;
}

int dos_change_dir(std::string_view path) {
    dos_path dos = canonical(path);
    std::optional<fs::path> host = find_host_path(dos);
    if (!host || !is_dir(*host)) return -1;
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
    std::optional<fs::path> dir = find_host_path(dos);
    if (!dir || !is_dir(*dir)) return false;

    std::error_code error;
    fs::directory_iterator it(*dir, error);
    if (error) return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        std::string host_name = it->path().filename().string();
        if (!is_valid_83_name(host_name)) continue;
        bool wanted =
            is_file(it->path()) || ((attribute & attribute_directory) != 0 && is_dir(it->path()));
        if (!wanted) continue;
        for (char& c : host_name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (dos_name_matches(search.pattern, host_name)) search.names.push_back(host_name);
    }
    std::sort(search.names.begin(), search.names.end());
    search.names.erase(std::unique(search.names.begin(), search.names.end()), search.names.end());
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

/*
 * Carries out file and directory operations on drives backed by FAT images by passing canonical
 * paths to the fatimage engine. Mounted volumes arrive through adopt_image_drives, which takes
 * over a list built elsewhere, and leave through a reset, a later adoption or the exit handler.
 * Path operations first check that the drive is a mounted image, then turn the engine's outcome
 * into a handle, -1, a bool or a list. Open files are afterwards reached by drive and handle
 * together. One mutex is held for the whole of each operation, so an operation must not call
 * another one that locks.
 */
#include "hostdos/image_drive.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace qv::hostdos {

image_drives_state image_drives;

namespace {

namespace fat = qv::fatimage;

// The converter reads ahead and writes behind on helper threads: every use of an image goes
// through this one lock, the engine's state (the FAT, the directories in memory, the open files)
// being one volume's.
std::mutex image_use;

// Indexes without a check: the drive must be 0 to 25. Path operations get that from on_image;
// handle operations rely on their caller.
fat::fat_volume& volume_of(int drive) {
    return image_drives.volumes[static_cast<std::size_t>(drive)];
}

// Tested before volume_of is called, since a path with an error or an unmounted drive must not
// pick a volume. The root passes, so callers that need a named entry test parts as well.
bool on_image(const dos_path& path) {
    return path.error == dos_path_error::none && is_image_drive(path.drive);
}

// Two entries named on one image drive, as a rename or replace takes them.
bool on_one_image(const dos_path& from, const dos_path& to) {
    // Renames and replaces stay within one volume: a path on drive 2 and one on drive 3 are
    // refused even if both are images. The root can be neither source nor target.
    return on_image(from) && on_image(to) && from.drive == to.drive && !from.parts.empty() &&
           !to.parts.empty();
}

// The engine's outcome as the DOS layer's calls give it: 0, or -1 on any failure.
int status(fat::fat_error error) {
    return error == fat::fat_error::none ? 0 : -1;
}

void unmount_all();

// At a program's ordinary end the images are let go of as drives_reset would: FAT32's count of
// free clusters written, the lock given back. A helper thread still in the engine keeps its
// image as it is (what the disk holds is whole at every write).
void unmount_at_exit() {
    if (!image_use.try_lock()) return;
    unmount_all();
    image_use.unlock();
}

// Takes no lock itself: callers already hold image_use, and a std::mutex locked twice by one
// thread would deadlock.
void unmount_all() {
    for (std::size_t d = 0; d < image_drives.volumes.size(); ++d) {
        fat::unmount_image(image_drives.volumes[d]);
        image_drives.mounted[d] = false;
    }
}

} // namespace

// Runs without the lock because on_image calls it with image_use held. The range test comes before
// the cast, which would turn -1 into a huge index.
bool is_image_drive(int drive) {
    return drive >= 0 && drive < 26 && image_drives.mounted[static_cast<std::size_t>(drive)];
}

void image_drives_reset() {
    const std::lock_guard<std::mutex> hold(image_use);
    unmount_all();
}

// `from` must be a state other than image_drives, whose own mounts are let go of before anything
// is moved in.
void adopt_image_drives(image_drives_state& from) {
    const std::lock_guard<std::mutex> hold(image_use);
    unmount_all();
    // The local static registers the handler once, however many mount lists are adopted.
    static const bool at_exit = std::atexit(unmount_at_exit) == 0;
    (void)at_exit;
    for (std::size_t d = 0; d < from.volumes.size(); ++d) {
        image_drives.volumes[d] = std::move(from.volumes[d]);
        image_drives.mounted[d] = from.mounted[d];
        // A moved-from volume may still carry plain values such as a descriptor number, so it is
        // blanked: `from` must not name an image now owned here.
        from.volumes[d] = fat::fat_volume{};
        from.mounted[d] = false;
    }
}

int image_open(const dos_path& path, bool writable) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_image(path) || path.parts.empty()) return -1;
    // The engine wants somewhere to put its reason, which goes no further: the caller sees only
    // the returned handle.
    fat::fat_error error = fat::fat_error::none;
    return fat::open_file(volume_of(path.drive), path.parts, writable, error);
}

int image_create(const dos_path& path) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_image(path) || path.parts.empty()) return -1;
    fat::fat_error error = fat::fat_error::none;
    return fat::create_file(volume_of(path.drive), path.parts, error);
}

// The look, the delete and the create share one hold of the lock, so no other operation here can
// fill the name in between.
int image_create_work(const dos_path& path) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_image(path) || path.parts.empty()) return -1;
    fat::fat_volume& v = volume_of(path.drive);
    fat::fat_entry_info info;
    // A failed look is not judged here: a free name and a missing directory both go on to the
    // create, which decides.
    if (fat::stat_path(v, path.parts, info) == fat::fat_error::none) {
        if (info.is_directory()) return -1;
        // The program's own name: whatever file stands there goes (a read-only one refuses, as
        // DOS refuses to delete it).
        if ((info.attributes & formats::attr_read_only) != 0) return -1;
        if (fat::delete_file(v, path.parts) != fat::fat_error::none) return -1;
    }
    fat::fat_error error = fat::fat_error::none;
    return fat::create_new_file(v, path.parts, error);
}

// A handle means something only with the drive that gave it. The position comes with each call, so
// none is kept here.
long image_read(int drive, int handle, std::uint64_t position, std::span<std::uint8_t> buffer) {
    const std::lock_guard<std::mutex> hold(image_use);
    fat::fat_error error = fat::fat_error::none;
    return fat::read_file(volume_of(drive), handle, position, buffer, error);
}

long image_write(int drive, int handle, std::uint64_t position,
                 std::span<const std::uint8_t> data) {
    const std::lock_guard<std::mutex> hold(image_use);
    fat::fat_error error = fat::fat_error::none;
    return fat::write_file(volume_of(drive), handle, position, data, error);
}

std::uint64_t image_file_size(int drive, int handle) {
    const std::lock_guard<std::mutex> hold(image_use);
    return fat::file_size(volume_of(drive), handle);
}

int image_close(int drive, int handle) {
    const std::lock_guard<std::mutex> hold(image_use);
    return status(fat::close_file(volume_of(drive), handle));
}

int image_flush(int drive, int handle) {
    const std::lock_guard<std::mutex> hold(image_use);
    return status(fat::flush_file(volume_of(drive), handle));
}

int image_delete(const dos_path& path) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_image(path) || path.parts.empty()) return -1;
    return status(fat::delete_file(volume_of(path.drive), path.parts));
}

int image_rename(const dos_path& from, const dos_path& to) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_one_image(from, to)) return -1;
    return status(fat::rename_entry(volume_of(from.drive), from.parts, to.parts));
}

int image_replace(const dos_path& from, const dos_path& to) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_one_image(from, to)) return -1;
    return status(fat::replace_file(volume_of(from.drive), from.parts, to.parts));
}

// The answer holds only until the lock is released; image_replace still reports its own outcome.
bool image_replaceable(const dos_path& to) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_image(to) || to.parts.empty() || volume_of(to.drive).read_only) return false;
    fat::fat_volume& v = volume_of(to.drive);
    fat::fat_entry_info info;
    const fat::fat_error found = fat::stat_path(v, to.parts, info);
    // Only not_found counts as a free name; any other error falls through to false.
    if (found == fat::fat_error::not_found) return true;
    return found == fat::fat_error::none && !info.is_directory() &&
           (info.attributes & formats::attr_read_only) == 0;
}

bool image_is_file(const dos_path& path) {
    const std::lock_guard<std::mutex> hold(image_use);
    fat::fat_entry_info info;
    return on_image(path) && !path.parts.empty() &&
           fat::stat_path(volume_of(path.drive), path.parts, info) == fat::fat_error::none &&
           !info.is_directory();
}

// Unlike image_is_file, lets empty parts through, so that the root can be asked about.
bool image_is_directory(const dos_path& path) {
    const std::lock_guard<std::mutex> hold(image_use);
    fat::fat_entry_info info;
    return on_image(path) &&
           fat::stat_path(volume_of(path.drive), path.parts, info) == fat::fat_error::none &&
           info.is_directory();
}

int image_make_dir(const dos_path& path) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_image(path) || path.parts.empty()) return -1;
    return status(fat::make_directory(volume_of(path.drive), path.parts));
}

std::vector<std::string> image_search(const dos_path& dir, const std::string& pattern,
                                      int attributes) {
    const std::lock_guard<std::mutex> hold(image_use);
    std::vector<std::string> names;
    if (!on_image(dir)) return names;
    std::vector<fat::fat_entry_info> entries;
    // A directory that cannot be listed looks the same to the caller as one without matches.
    if (fat::list_directory(volume_of(dir.drive), dir.parts, entries) != fat::fat_error::none)
        return names;
    for (const fat::fat_entry_info& e : entries) {
        const int kinds = formats::attr_hidden | formats::attr_system | formats::attr_directory;
        // Skips an entry having a kind bit the search did not ask for. With FAT's usual values,
        // asking for directories (0x10) passes a plain directory, but a hidden one (0x12) leaves
        // 0x02 and is skipped. Read-only and archive bits never exclude.
        if ((e.attributes & kinds & ~attributes) != 0) continue;
        if (!is_valid_83_name(e.name) || !dos_name_matches(pattern, e.name)) continue;
        names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    // std::unique drops only neighbouring duplicates, so the sort must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool image_same_entry(const dos_path& a, const dos_path& b) {
    const std::lock_guard<std::mutex> hold(image_use);
    if (!on_image(a) || !on_image(b)) return false;
    fat::fat_entry_info info;
    if (fat::stat_path(volume_of(a.drive), a.parts, info) != fat::fat_error::none ||
        fat::stat_path(volume_of(b.drive), b.parts, info) != fat::fat_error::none)
        return false;
    if (a.drive != b.drive) {
        // Two drives reach one volume only when both are the same image read-only.
        struct stat sa {};
        struct stat sb {};
        const fat::fat_volume& va = volume_of(a.drive);
        const fat::fat_volume& vb = volume_of(b.drive);
        if (::fstat(va.image.fd, &sa) != 0 || ::fstat(vb.image.fd, &sb) != 0) return false;
        // Device and inode identify the image file whatever path it was opened by; the start tells
        // apart two volumes inside one file.
        if (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino || va.volume_start != vb.volume_start)
            return false;
    }
    // FAT has no links, so within one volume the path components decide; both entries were found
    // to exist above.
    return a.parts == b.parts;
}

} // namespace qv::hostdos

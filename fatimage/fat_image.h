// A FAT12, FAT16 or FAT32 volume inside a disk image file, read and written as DOS would: a
// floppy image holding the volume from its first sector, or a hard-disk image whose partition
// table names it. Paths are the canonical upper-case 8.3 components of a DOS path from the root.
//
// The image is never trusted: a mount checks the boot sector, the partition table and every
// chain that a directory reaches (loops, cross-links, clusters out of range, directories that
// contain themselves, sizes past their chain) and refuses a damaged volume with the cause, and
// every read and write stays inside the volume.
//
// Changes keep the volume whole at every point a program may be stopped: data clusters and the
// chain that holds them are written and synced before the directory entry that makes them live,
// an entry is changed by one write of the sector holding it, and clusters are freed only once
// the entry that held them is gone from the disk. A replace puts a finished file in the place
// of its target in one sector write when both entries share a sector, and otherwise lets go of
// the finished file's own entry before the target takes its chain, so that a stop in between
// leaves lost clusters at worst, never two entries on one chain.
#pragma once

#include "formats/fat_format.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qv::fatimage {

enum class fat_error {
    none,
    not_found,      // no such file (or directory where one was asked for)
    path_not_found, // a directory on the way is missing
    exists,
    is_directory,
    not_directory,
    write_protected, // the mount is read-only
    access_denied,   // the read-only attribute, a volume label, a directory moved elsewhere
    disk_full,
    directory_full,
    damaged, // the volume holds what no sound volume holds; the operation stops
    io,      // the host refused a read or write of the image
    bad_name,
    bad_handle,
};

// A descriptor of the image, closed with its owner.
struct image_fd {
    int fd = -1;
    image_fd() = default;
    explicit image_fd(int descriptor) : fd(descriptor) {}
    image_fd(image_fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    image_fd& operator=(image_fd&& other) noexcept;
    image_fd(const image_fd&) = delete;
    image_fd& operator=(const image_fd&) = delete;
    ~image_fd();
};

struct mount_options {
    bool read_only = false;
    int partition =
        0; // 1-4 for that primary partition; 0 for the volume itself or the first FAT one
};

// A file in use: where its short entry lies, its chain as far as it goes, its size, and what of
// it the disk does not hold yet. Handles of one file share one node, as handles of one host
// file share its inode; a file deleted or replaced while open keeps its clusters until the last
// handle lets go.
struct fat_node {
    int handles = 0;
    bool attached = true;       // a directory entry on the disk leads to it
    std::uint64_t entry_at = 0; // image byte offset of its short entry
    std::uint32_t first_cluster = 0;
    std::uint32_t size = 0;
    std::vector<std::uint32_t> chain;
    std::vector<std::uint32_t> release_after_entry; // clusters to free once the entry is written
    bool entry_changed = false;
};

struct fat_handle {
    bool open = false;
    bool writable = false;
    int node = -1;
};

struct fat_volume {
    image_fd image;
    std::filesystem::path path;
    bool read_only = true;
    std::uint64_t volume_start = 0; // byte offset of the volume in the image
    std::uint64_t volume_bytes = 0;
    formats::fat_geometry geometry;
    std::vector<std::uint8_t> fat;         // the first FAT, as the disk holds it once flushed
    std::vector<std::uint8_t> fat_changed; // one flag per FAT sector not yet written
    bool fat_dirty = false;
    bool fsinfo_unknown = false;    // FSInfo says "free count unknown" until the mount ends
    std::time_t fixed_time = 0;     // entries dated by this UTC time, not the host clock (builds)
    std::uint64_t unsent_bytes = 0; // file data written since the kernel was last asked to send it
    std::uint32_t free_clusters = 0;
    std::uint32_t next_free = 2;
    // Directory clusters (and the fixed root) by their byte offset in the volume, as last read or
    // written: the lock keeps other writers away.
    std::map<std::uint64_t, std::vector<std::uint8_t>> directory_cache;
    std::vector<fat_node> nodes;
    std::vector<fat_handle> handles;
};

// Opens and checks an image and takes its lock: exclusive for writing, shared for a read-only
// mount (open-file-description locks, the kind PC emulators take). False with `cause` saying why:
// "in use by another program", "GPT partition table (not supported)", "partition 2 runs past the
// end of the image", "damaged file system: cross-linked clusters", ...
bool mount_image(const std::filesystem::path& path, const mount_options& options,
                 fat_volume& volume, std::string& cause);
// Writes what is pending, closes every handle and lets go of the image.
void unmount_image(fat_volume& volume);

// Where a path leads: a file or directory entry, or the root itself.
struct fat_entry_info {
    std::string name;
    std::uint8_t attributes = 0;
    std::uint32_t size = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    bool is_directory() const { return (attributes & formats::attr_directory) != 0; }
};

fat_error stat_path(fat_volume& volume, const std::vector<std::string>& path, fat_entry_info& info);
// The files and directories of a directory in the order the disk holds them; volume labels,
// long-name pieces, "." and ".." left out. Hidden and system entries are listed with their
// attributes: the search leaves them out as DOS does.
fat_error list_directory(fat_volume& volume, const std::vector<std::string>& path,
                         std::vector<fat_entry_info>& entries);

// Handles: a non-negative number, or -1 with `error` set.
int open_file(fat_volume& volume, const std::vector<std::string>& path, bool writable,
              fat_error& error);
// Creates a file, or empties an existing one (not read-only, no directory); open for writing.
int create_file(fat_volume& volume, const std::vector<std::string>& path, fat_error& error);
// Creates a file that must not exist yet.
int create_new_file(fat_volume& volume, const std::vector<std::string>& path, fat_error& error);
// Bytes read at `offset` (short at the end of the file), or -1 with `error`.
long read_file(fat_volume& volume, int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
               fat_error& error);
// Bytes written at `offset` (short when the disk is full, a gap before it filled with zeros), or
// -1 with `error`.
long write_file(fat_volume& volume, int handle, std::uint64_t offset,
                std::span<const std::uint8_t> data, fat_error& error);
fat_error truncate_file(fat_volume& volume, int handle, std::uint64_t size);
std::uint64_t file_size(const fat_volume& volume, int handle);
// The file's data and chain to the disk, then its entry.
fat_error flush_file(fat_volume& volume, int handle);
fat_error close_file(fat_volume& volume, int handle);

fat_error delete_file(fat_volume& volume, const std::vector<std::string>& path);
// Renames a file or directory to a free name (files may move to another directory).
fat_error rename_entry(fat_volume& volume, const std::vector<std::string>& from,
                       const std::vector<std::string>& to);
// Puts the finished file `from` in the place of the file `to` (or at the free name `to`).
fat_error replace_file(fat_volume& volume, const std::vector<std::string>& from,
                       const std::vector<std::string>& to);
fat_error make_directory(fat_volume& volume, const std::vector<std::string>& path);

std::uint64_t free_bytes(const fat_volume& volume);

// Writes an empty 1.44 MB floppy image (FAT12, 224 root entries) labelled `label`; false with the
// cause.
bool format_floppy_image(const std::filesystem::path& path, const std::string& label,
                         std::string& cause);

// "file not found", "disk full", ... for messages and tests.
const char* describe(fat_error error);

} // namespace qv::fatimage

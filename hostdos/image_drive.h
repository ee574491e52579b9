// Drives that are FAT disk images: the image side of every drive operation of dos_files, over
// canonical DOS paths of a drive mounted on an image file. The directory side is host_entry's;
// dos_files chooses between them by the drive, so that nothing above hostdos knows which kind a
// drive is.
#pragma once

#include "fatimage/fat_image.h"
#include "hostdos/dos_path.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::hostdos {

struct image_drives_state {
    std::array<fatimage::fat_volume, 26> volumes{};
    std::array<bool, 26> mounted{};
};

extern image_drives_state image_drives;

bool is_image_drive(int drive);
// Unmounts every image drive, writing what is pending and letting go of the locks.
void image_drives_reset();
// Moves the image mounts of `from` into the module's state (a mount list is built aside first).
void adopt_image_drives(image_drives_state& from);

// Handles are the engine's, per drive; -1 on failure.
int image_open(const dos_path& path, bool writable);
int image_create(const dos_path& path);
// A work file: a file at the name is removed first, a directory refuses.
int image_create_work(const dos_path& path);
long image_read(int drive, int handle, std::uint64_t position, std::span<std::uint8_t> buffer);
long image_write(int drive, int handle, std::uint64_t position, std::span<const std::uint8_t> data);
std::uint64_t image_file_size(int drive, int handle);
int image_close(int drive, int handle);
int image_flush(int drive, int handle);

int image_delete(const dos_path& path);
int image_rename(const dos_path& from, const dos_path& to);
int image_replace(const dos_path& from, const dos_path& to);
bool image_replaceable(const dos_path& to);
bool image_is_file(const dos_path& path);
bool image_is_directory(const dos_path& path); // the root included
int image_make_dir(const dos_path& path);
// The names of a directory that match an upper-case 8.3 pattern, sorted, as a DOS search with
// `attributes` finds them: ordinary files, and directories, hidden and system entries only when
// their attribute bits are asked for; the label is left out.
std::vector<std::string> image_search(const dos_path& dir, const std::string& pattern,
                                      int attributes);
// Whether two paths of image drives reach one entry of one volume.
bool image_same_entry(const dos_path& a, const dos_path& b);

} // namespace qv::hostdos

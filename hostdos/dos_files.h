// DOS file handles, directories and searches over the mounted host directories.
#pragma once

#include "formats/dos_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qv::hostdos {

// A DOS file's size and a handle's position are 32-bit: a host file longer than
// dos_file_bytes_most cannot be read, sought in or written through a handle (-1, as a bad disk
// would answer), and a write stops short where the file would grow past it, as on a full disk.
// Never a smaller file.
using formats::dos_file_bytes_most;

// Results follow DOS: a handle (5 or above) or a non-negative count on success, -1 on failure.
enum class dos_open_mode { read, write, read_write };

int dos_open(std::string_view path, dos_open_mode mode);
int dos_create(std::string_view path); // create or truncate, opened for writing and reading
// Creates a work file (a hold file, an unfinished output): whatever entry but a directory stands
// at the name is removed, never what it leads to, and a new file is created exclusively, following
// no link, opened for writing and reading. From its creation until it is replaced or deleted, it
// is on record with the exit guard (exitguard/exit_guard.h): a signal or the program's end
// removes it; and the program holds the lock of its directory (rewrite_lock.h): a create that
// waited for another program's lock in vain fails.
int dos_create_work(std::string_view path);
long dos_read(int handle, std::span<std::uint8_t> buffer);
// A short count (0 included) on a full disk; -1 when the handle is not open for writing or the
// host refuses the write.
long dos_write(int handle, std::span<const std::uint8_t> data);
long dos_seek(int handle, long offset, int whence); // 0 start, 1 current, 2 end
bool dos_space_limited(int handle); // the handle's drive counts its free space (",free=K")
int dos_close(int handle);
int dos_flush(int handle); // data to the disk (fsync)

// A work file is deleted only while its name holds the file written; either way its rewrite ends.
int dos_delete(std::string_view path);
int dos_rename(std::string_view from, std::string_view to); // fails when `to` exists
// Replaces `to` by `from` in one step (rename over an existing file); `from` is gone afterwards.
// `from` must be an ordinary file itself, no link; the new `to` keeps the permissions of the file
// it replaces, and a new one gets the usual ones under the umask. A work file's rewrite ends with
// the rename; refused, it goes on (the work file is still the program's to delete).
int dos_replace(std::string_view from, std::string_view to);
// dos_replace's result when the work name no longer holds the file this program wrote there
// (another program replaced it): nothing moved, and the program wrote no file.
constexpr int dos_replace_not_written = -2;
// Whether dos_replace could put a file at `to`: the drive takes changes, and the name is free in
// an existing directory or holds an ordinary file (through links inside the drive) that can be
// written and whose owner may write it (DOS's read-only attribute). A name that leads out of the
// drive cannot be replaced.
bool dos_replaceable(std::string_view to);
bool dos_exists(std::string_view path); // an ordinary file
// The attribute bits of a search: hidden, system and directory entries are found only when
// their bit is asked for (host files are none of the first two).
inline constexpr int dos_attribute_hidden = 0x02;
inline constexpr int dos_attribute_system = 0x04;
inline constexpr int dos_attribute_directory = 0x10;
// Whether a search for files (and the entries `attributes` adds) by `path` finds anything. A
// name without wildcards is looked up alone, which costs the same however many names its
// directory holds.
bool dos_entry_exists(std::string_view path, int attributes = dos_attribute_directory);
// Whether two paths reach one existing host file or directory (the same device and inode), by
// whatever drives, names or links inside the drives lead there. Names alone cannot tell: two
// drives may be mounted on one directory, and C: may name the very directory C:\QV\ names.
bool dos_same_entry(std::string_view a, std::string_view b);

int dos_make_dir(std::string_view path);
int dos_change_dir(std::string_view path);
int dos_get_current_drive();           // 0 = A
void dos_set_current_drive(int drive); // any letter, mounted or not; others ignored
int dos_get_current_dir(int drive_1based, std::string& out); // 0, or -1 (0 = current drive)

// File search: ordinary files only when attribute is 0 (the dos_attribute bits add the others).
// Names come upper case and sorted, taken when the search starts. The state carries the search
// between calls.
struct dos_search {
    std::string pattern; // upper-case 8.3 pattern of the last component
    std::vector<std::string> names;
    std::size_t next = 0;
};
bool dos_find_first(std::string_view pattern, int attribute, dos_search& search, std::string& name);
bool dos_find_next(dos_search& search, std::string& name);

// Closes every open handle and puts the host's read call back (program end, tests). Work files
// still on record stay on the disk: a program's end removes them first (dos_remove_work_files).
void dos_files_reset();

// Removes every work file still on record, under the locks still held: a rewrite that never
// ended leaves no file behind.
void dos_remove_work_files();

// The read(2) behind every read of a handle. Tests, which no host file can make fail at will,
// put in one that fails where a bad sector would; nothing else sets it. Null puts read(2) back.
using host_read_call = ssize_t (*)(int fd, void* buffer, std::size_t count);
void dos_set_host_read(host_read_call call);

} // namespace qv::hostdos

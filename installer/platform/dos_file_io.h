// The runtime library's file access by DOS handle (open, create, read, write, seek, close,
// delete, rename), over hostdos. File activity tells the headless front end the program is busy.
#pragma once

#include <cstdint>

namespace qv::platform {

enum class file_mode { read, write, read_write };

int file_open(const char* path, file_mode mode); // handle, or -1
int file_create(const char* path);               // create or truncate; handle, or -1
// A work file (the hold file of a rewrite): whatever stands at the name is removed, never what
// it leads to, and the file is created new, following no link; handle, or -1.
int file_create_work(const char* path);
long file_read(int handle, std::uint8_t* buffer, std::uint16_t count);      // count, or -1
long file_write(int handle, const std::uint8_t* data, std::uint16_t count); // count, or -1
long file_seek(int handle, long offset, int whence);                        // new position, or -1
int file_close(int handle);                                                 // 0, or -1
int file_flush(int handle);                        // data to the disk; 0, or -1
int file_delete(const char* path);                 // 0, or -1
int file_rename(const char* from, const char* to); // 0, or -1 (also when `to` exists)
// Atomic rename over `to`: 0, -1, or replace_not_written when the work name no longer holds the
// file this program wrote there (another program's stands there instead).
int file_replace(const char* from, const char* to);
constexpr int replace_not_written = -2;
// Whether a file may be put at the path: it is free, or an ordinary file the user may write that
// is not read-only (a directory or a read-only file is not replaced).
bool file_replaceable(const char* path);
// Whether any entry stands at the path: a file the user may not open, or a directory, counts.
bool entry_present(const char* path);

} // namespace qv::platform

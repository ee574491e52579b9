/*
 * Carries file work by path or DOS handle over to hostdos and hands its results back, translating
 * only the replace code. Calls that open, create, read, write, delete, rename, replace or look up
 * a path signal activity before the host call, so the signal goes out whether or not the call
 * succeeds. Seek, close and flush send none. No state is kept here; a handle is whatever hostdos
 * gave out.
 */
#include "platform/dos_file_io.h"

#include "hostdos/dos_files.h"
#include "platform/machine_events.h"

#include <span>
#include <string>

namespace qv::platform {

namespace {
void note_file_activity() {
    notify_busy();
}
} // namespace

int file_open(const char* path, file_mode mode) {
    note_file_activity();
    // Any mode other than read or write falls through to read_write.
    hostdos::dos_open_mode m = mode == file_mode::read    ? hostdos::dos_open_mode::read
                               : mode == file_mode::write ? hostdos::dos_open_mode::write
                                                          : hostdos::dos_open_mode::read_write;
    return hostdos::dos_open(path, m);
}

int file_create(const char* path) {
    note_file_activity();
    return hostdos::dos_create(path);
}

int file_create_work(const char* path) {
    note_file_activity();
    return hostdos::dos_create_work(path);
}

long file_read(int handle, std::uint8_t* buffer, std::uint16_t count) {
    note_file_activity();
    // The span takes the count on trust, so the buffer must have room for that many bytes. The
    // 16-bit count limits one call to 65535 bytes; longer transfers need several calls.
    return hostdos::dos_read(handle, std::span<std::uint8_t>(buffer, count));
}

long file_write(int handle, const std::uint8_t* data, std::uint16_t count) {
    note_file_activity();
    return hostdos::dos_write(handle, std::span<const std::uint8_t>(data, count));
}

long file_seek(int handle, long offset, int whence) {
    return hostdos::dos_seek(handle, offset, whence);
}

int file_close(int handle) {
    return hostdos::dos_close(handle);
}

int file_flush(int handle) {
    return hostdos::dos_flush(handle);
}

int file_delete(const char* path) {
    note_file_activity();
    return hostdos::dos_delete(path);
}

int file_rename(const char* from, const char* to) {
    note_file_activity();
    return hostdos::dos_rename(from, to);
}

int file_replace(const char* from, const char* to) {
    note_file_activity();
    const int result = hostdos::dos_replace(from, to);
    // Gives callers the platform's own -2 for this case, so they need not know hostdos's constant;
    // other results pass through as they are.
    return result == hostdos::dos_replace_not_written ? replace_not_written : result;
}

bool file_replaceable(const char* path) {
    note_file_activity();
    return hostdos::dos_replaceable(path);
}

bool entry_present(const char* path) {
    note_file_activity();
    // A look of its own: the search find_next continues is left alone. Any entry: hidden and
    // system files (an image's) are there as much as any other.
    return hostdos::dos_entry_exists(path, hostdos::dos_attribute_directory |
                                               hostdos::dos_attribute_hidden |
                                               hostdos::dos_attribute_system);
}

} // namespace qv::platform

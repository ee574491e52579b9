#include "dos_file_io.h"

#include "dos_files.h"
#include "frontend.h"

#include <span>

namespace {
void note_file_activity() { frontend.idle_polls = 0; }
} // namespace

int file_open(const char* path, file_mode mode) {
    note_file_activity();
    dos_open_mode m = mode == file_mode::read    ? dos_open_mode::read
                      : mode == file_mode::write ? dos_open_mode::write
                                                 : dos_open_mode::read_write;
    return dos_open(path, m);
}

int file_create(const char* path) {
    note_file_activity();
    return dos_create(path);
}

long file_read(int handle, std::uint8_t* buffer, std::uint16_t count) {
    note_file_activity();
    return dos_read(handle, std::span<std::uint8_t>(buffer, count));
}

long file_write(int handle, const std::uint8_t* data, std::uint16_t count) {
    note_file_activity();
    return dos_write(handle, std::span<const std::uint8_t>(data, count));
}

long file_seek(int handle, long offset, int whence) { return dos_seek(handle, offset, whence); }

int file_close(int handle) { return dos_close(handle); }

int file_flush(int handle) { return dos_flush(handle); }

int file_delete(const char* path) {
    note_file_activity();
    return dos_delete(path);
}

int file_rename(const char* from, const char* to) {
    note_file_activity();
    return dos_rename(from, to);
}

int file_replace(const char* from, const char* to) {
    note_file_activity();
    return dos_replace(from, to);
}

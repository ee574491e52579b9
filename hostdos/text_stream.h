// DOS text-mode streams: CR LF read as a line feed, Ctrl-Z ends the file, a line feed written as
// CR LF. Buffered over the DOS file handles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::hostdos {

struct text_stream {
    int handle = 0;
    bool writing = false;
    bool at_end = false;
    bool failed = false;
    std::size_t pos = 0;
    std::size_t len = 0;
    std::array<std::uint8_t, 8192> buffer{};
};

bool text_open_read(text_stream& stream, std::string_view path);
bool text_open_write(text_stream& stream, std::string_view path); // create or truncate
// The general cases: buffer empty or full, CR, Ctrl-Z, line feed, errors.
int text_getc_slow(text_stream& stream);
bool text_putc_slow(text_stream& stream, int c);

// -1 at the end. Ordinary bytes in the buffer are served inline: a converter reads and writes
// every byte of a report through here.
inline int text_getc(text_stream& stream) {
    if (stream.pos < stream.len && !stream.writing && !stream.at_end) {
        std::uint8_t c = stream.buffer[stream.pos];
        if (c != 0x0D && c != 0x1A) {
            ++stream.pos;
            return c;
        }
    }
    return text_getc_slow(stream);
}

inline bool text_putc(text_stream& stream, int c) {
    auto byte = static_cast<std::uint8_t>(c);
    if (stream.handle != 0 && stream.writing && !stream.failed && byte != 0x0A &&
        stream.len < stream.buffer.size()) {
        stream.buffer[stream.len++] = byte;
        return true;
    }
    return text_putc_slow(stream, c);
}

bool text_puts(text_stream& stream, std::string_view text);
bool text_close(text_stream& stream); // flushes a writer; false when anything failed
// A writer's buffer out and its bytes on the disk, before it replaces another file; false when
// anything written so far failed.
bool text_sync(text_stream& stream);

} // namespace qv::hostdos

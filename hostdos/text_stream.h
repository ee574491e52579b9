// DOS text-mode streams: CR LF read as a line feed, Ctrl-Z ends the file, a line feed written as
// CR LF. Buffered over the DOS file handles in blocks of 128 KB; read and written a character or
// a block at a time.
#pragma once

#include "formats/dos_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace qv::hostdos {

// Large enough that the host is asked once for a great many lines; larger blocks are no faster,
// and a converter holds two of them within its few megabytes.
constexpr std::size_t text_block_bytes = 128 * 1024;
// A writer on a drive with limited space sends its bytes out in blocks of this size, as the
// streams always have, so that a full disk is noticed after the same byte as before.
constexpr std::size_t text_limited_block_bytes = 8 * 1024;

struct text_stream {
    int handle = 0;
    bool writing = false;
    bool at_end = false;
    bool failed = false;
    bool host_end = false; // reader: the last refill found the file's end
    std::size_t pos = 0;   // reader: the next byte of the buffer
    std::size_t len = 0;   // bytes in the buffer
    std::size_t mark = 0;  // reader: the first Ctrl-Z in the buffer, else len
    // The bytes a writer holds before they go out; 0 for a reader, a closed stream and a writer
    // that failed, so that the inline paths below test this alone.
    std::size_t block = 0;
    // Only the bytes between the stream's marks are ever read, so the buffer is not cleared: a
    // stream that is never read or written through takes no memory.
    std::array<std::uint8_t, text_block_bytes> buffer;
};

bool text_open_read(text_stream& stream, std::string_view path);
bool text_open_write(text_stream& stream, std::string_view path); // create or truncate
bool text_open_work(text_stream& stream, std::string_view path);  // a work file: dos_create_work
// The general cases: buffer empty or full, CR, Ctrl-Z, line feed, errors.
int text_getc_slow(text_stream& stream);
bool text_putc_slow(text_stream& stream, int c);

// -1 at the end. Ordinary bytes in the buffer are served inline.
inline int text_getc(text_stream& stream) {
    if (stream.pos < stream.len && !stream.writing && !stream.at_end) {
        std::uint8_t c = stream.buffer[stream.pos];
        if (c != 0x0D && c != formats::dos_text_end_mark) {
            ++stream.pos;
            return c;
        }
    }
    return text_getc_slow(stream);
}

inline bool text_putc(text_stream& stream, int c) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte != 0x0A && stream.len < stream.block) {
        stream.buffer[stream.len++] = byte;
        return true;
    }
    return text_putc_slow(stream, c);
}

// The text up to the end of what the buffer holds, line ends already turned into line feeds:
// the bytes text_getc would give one by one, and it may be mixed with it. The span lies in the
// stream's buffer and holds until the next read; empty at the end of the text.
std::span<const std::uint8_t> text_read(text_stream& stream);

// The text up to the end of what the buffer holds, as it lies in the file: ended by Ctrl-Z like
// text_read, but its line ends left as CR LF, for a reader that joins them as it scans for them.
std::span<const std::uint8_t> text_read_unjoined(text_stream& stream);

// The general case of text_write: line feeds, a full buffer, errors.
bool text_write_slow(text_stream& stream, std::span<const std::uint8_t> text);

// Writes the bytes as text_putc would, a run between line feeds at a time; false when anything
// written so far failed. A run without a line feed that fits the buffer is copied inline.
inline bool text_write(text_stream& stream, std::span<const std::uint8_t> text) {
    if (stream.len + text.size() <= stream.block &&
        std::memchr(text.data(), 0x0A, text.size()) == nullptr) {
        std::memcpy(stream.buffer.data() + stream.len, text.data(), text.size());
        stream.len += text.size();
        return true;
    }
    return text_write_slow(stream, text);
}

// text_write of a run that the caller knows to hold no line feed: it is not looked at again.
inline bool text_write_run(text_stream& stream, std::span<const std::uint8_t> run) {
    if (stream.len + run.size() <= stream.block) {
        std::memcpy(stream.buffer.data() + stream.len, run.data(), run.size());
        stream.len += run.size();
        return true;
    }
    return text_write_slow(stream, run);
}
bool text_puts(text_stream& stream, std::string_view text);
bool text_close(text_stream& stream); // flushes a writer; false when anything failed
// A writer's buffer out and its bytes on the disk, before it replaces another file; false when
// anything written so far failed.
bool text_sync(text_stream& stream);

} // namespace qv::hostdos

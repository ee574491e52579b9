/*
 * Turns DOS text files into line-feed text and back over a DOS file handle, through the one buffer
 * held in text_stream. A reader refills the buffer when it is used up and hands out single bytes
 * or spans; `mark` stops it at the first Ctrl-Z and `at_end` keeps it stopped. A writer gathers
 * bytes until `block` of them wait, then flushes. It must be closed, or its last bytes stay in the
 * buffer. Errors gather in `failed`, which stays set until the next open.
 */
#include "hostdos/text_stream.h"

#include "formats/dos_file.h"
#include "hostdos/dos_files.h"

#include <algorithm>
#include <cstring>

namespace qv::hostdos {

namespace {

constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;

// Reads on after the bytes not yet taken, which move to the buffer's start; true when the
// buffer then holds a byte to take.
bool refill(text_stream& stream) {
    // Callers come here with nothing left, or from text_read with a single CR left, so the read
    // has room. With that CR kept and 100 bytes read, `len` becomes 101 and the CR sits at index
    // 0, next to the byte that decides whether it is dropped.
    std::size_t kept = stream.len - stream.pos;
    if (kept > 0 && stream.pos > 0) {
        std::memmove(stream.buffer.data(), stream.buffer.data() + stream.pos, kept);
    }
    long got = dos_read(stream.handle, std::span<std::uint8_t>(stream.buffer).subspan(kept));
    // To the callers a read error looks like the end of the file; `failed`, and so text_close's
    // result, tells them apart.
    if (got < 0) stream.failed = true;
    stream.pos = 0;
    stream.len = kept + (got > 0 ? static_cast<std::size_t>(got) : 0);
    stream.host_end = got <= 0;
    const void* mark = std::memchr(stream.buffer.data(), formats::dos_text_end_mark, stream.len);
    stream.mark = mark == nullptr
                      ? stream.len
                      : static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) -
                                                 stream.buffer.data());
    return stream.len > 0;
}

// The next raw byte, or -1 when the file has no more.
int next_byte(text_stream& stream) {
    if (stream.pos == stream.len && !refill(stream)) return -1;
    return stream.buffer[stream.pos++];
}

// A byte still to come, left in the buffer.
int peek_byte(text_stream& stream) {
    if (stream.pos == stream.len && !refill(stream)) return -1;
    return stream.buffer[stream.pos];
}

// Drops, in place, each CR that a LF follows; a CR on the last byte stays (the caller knows that
// no LF follows it). The length of what is left.
std::size_t join_line_ends(std::uint8_t* text, std::size_t count) {
    // For A CR LF B, `at` is 1 and the CR is skipped; the last round moves LF B down one place and
    // returns 3. CR CR LF becomes CR LF, since only the second CR has a LF behind it.
    std::size_t kept = 0;
    std::size_t from = 0;
    for (;;) {
        const void* found = std::memchr(text + from, carriage_return, count - from);
        std::size_t at =
            found == nullptr
                ? count
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text);
        if (kept != from) std::memmove(text + kept, text + from, at - from);
        kept += at - from;
        if (found == nullptr) return kept;
        if (at + 1 == count || text[at + 1] != line_feed) text[kept++] = carriage_return;
        from = at + 1;
    }
}

// A writer that failed takes no more bytes.
void fail(text_stream& stream) {
    stream.failed = true;
    stream.block = 0;
}

// After a failed write nothing more goes out: the file ends where the loss began.
bool flush(text_stream& stream) {
    if (stream.failed) stream.len = 0;
    if (stream.len == 0) return !stream.failed;
    long put =
        dos_write(stream.handle, std::span<const std::uint8_t>(stream.buffer.data(), stream.len));
    if (put != static_cast<long>(stream.len)) fail(stream);
    stream.len = 0;
    return !stream.failed;
}

// Bytes into the buffer as they are; a full buffer goes out before more is put in.
bool put_bytes(text_stream& stream, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (stream.failed) return false;
        // A buffer filled exactly waits here until another byte needs the room. With a block of
        // 8192, `len` 8190 and 5 bytes to put, 2 are copied, the block goes out and 3 start the
        // next.
        if (stream.len == stream.block && !flush(stream)) return false;
        std::size_t take = std::min(stream.block - stream.len, bytes.size());
        std::memcpy(stream.buffer.data() + stream.len, bytes.data(), take);
        stream.len += take;
        bytes = bytes.subspan(take);
    }
    return !stream.failed;
}

bool put_byte(text_stream& stream, std::uint8_t byte) {
    return put_bytes(stream, std::span<const std::uint8_t>(&byte, 1));
}

// An earlier handle is not closed here, so a stream in use must be closed first. A handle of 0 or
// below is stored as 0, which the other functions take as not open.
bool open_with(text_stream& stream, int handle, bool writing) {
    stream.handle = handle > 0 ? handle : 0;
    stream.writing = writing;
    stream.at_end = false;
    stream.failed = false;
    stream.host_end = false;
    stream.pos = 0;
    stream.len = 0;
    stream.mark = 0;
    stream.block = 0;
    if (handle > 0 && writing) {
        stream.block = dos_space_limited(handle) ? text_limited_block_bytes : stream.buffer.size();
    }
    return handle > 0;
}

} // namespace

bool text_open_read(text_stream& stream, std::string_view path) {
    return open_with(stream, dos_open(path, dos_open_mode::read), false);
}

bool text_open_write(text_stream& stream, std::string_view path) {
    return open_with(stream, dos_create(path), true);
}

bool text_open_work(text_stream& stream, std::string_view path) {
    return open_with(stream, dos_create_work(path), true);
}

int text_getc_slow(text_stream& stream) {
    if (stream.handle == 0 || stream.writing || stream.at_end) return -1;
    int c = next_byte(stream);
    if (c == carriage_return && peek_byte(stream) == line_feed) c = next_byte(stream);
    if (c < 0 || c == formats::dos_text_end_mark) {
        // This must stick: bytes after a Ctrl-Z may still lie in the buffer, and the inline
        // text_getc would serve them.
        stream.at_end = true;
        return -1;
    }
    return c;
}

std::span<const std::uint8_t> text_read(text_stream& stream) {
    if (stream.handle == 0 || stream.writing || stream.at_end) return {};
    for (;;) {
        if (stream.pos == stream.len && !refill(stream)) break;
        if (stream.pos == stream.mark) break; // the Ctrl-Z
        std::size_t end = stream.mark;
        // A CR on the buffer's last byte may begin a line end whose LF the next block brings:
        // it waits for that block.
        if (end == stream.len && stream.buffer[end - 1] == carriage_return && !stream.host_end) {
            // Only the CR is left. The result of refill needs no test, since the kept byte makes
            // it true; at the file's end it sets `host_end`, so the next round hands the CR out
            // instead of looping.
            if (end - 1 == stream.pos) {
                refill(stream);
                continue;
            }
            --end;
        }
        std::uint8_t* text = stream.buffer.data() + stream.pos;
        // At least one byte remains after joining, because a CR is dropped only before a LF, so an
        // empty span can only mean the end.
        std::size_t count = join_line_ends(text, end - stream.pos);
        stream.pos = end;
        return {text, count};
    }
    stream.at_end = true;
    return {};
}

// A line end may be split between two calls: one span ends in CR and the next begins with LF, and
// the caller has to carry that over.
std::span<const std::uint8_t> text_read_unjoined(text_stream& stream) {
    if (stream.handle == 0 || stream.writing || stream.at_end) return {};
    if ((stream.pos == stream.len && !refill(stream)) || stream.pos == stream.mark) {
        stream.at_end = true;
        return {};
    }
    std::span<const std::uint8_t> text(stream.buffer.data() + stream.pos, stream.mark - stream.pos);
    stream.pos = stream.mark;
    return text;
}

bool text_putc_slow(text_stream& stream, int c) {
    if (stream.handle == 0 || !stream.writing) return false;
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == line_feed && !put_byte(stream, carriage_return)) return false;
    return put_byte(stream, byte);
}

// A LF B goes out as the run A, then CR LF, then the run B. A CR already in the text is kept, so
// CR LF comes out as CR CR LF.
bool text_write_slow(text_stream& stream, std::span<const std::uint8_t> text) {
    if (stream.handle == 0 || !stream.writing) return false;
    while (!text.empty()) {
        const void* found = std::memchr(text.data(), line_feed, text.size());
        std::size_t run =
            found == nullptr
                ? text.size()
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text.data());
        if (!put_bytes(stream, text.first(run))) return false;
        if (found == nullptr) break;
        static constexpr std::uint8_t line_end[] = {carriage_return, line_feed};
        if (!put_bytes(stream, line_end)) return false;
        text = text.subspan(run + 1);
    }
    return !stream.failed;
}

bool text_puts(text_stream& stream, std::string_view text) {
    return text_write(stream, std::span<const std::uint8_t>(
                                  reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool text_close(text_stream& stream) {
    if (stream.handle == 0) return false;
    if (stream.writing) flush(stream);
    // The handle is closed even after a failed flush. `failed` is not cleared with the rest, so it
    // can still be read afterwards; zeroing `len` and `block` sends text_getc and text_putc to
    // their slow versions, which refuse a closed stream.
    if (dos_close(stream.handle) != 0) stream.failed = true;
    stream.handle = 0;
    stream.writing = false;
    stream.at_end = false;
    stream.pos = 0;
    stream.len = 0;
    stream.mark = 0;
    stream.block = 0;
    return !stream.failed;
}

bool text_sync(text_stream& stream) {
    if (stream.handle == 0 || !stream.writing) return false;
    flush(stream);
    if (dos_flush(stream.handle) != 0) fail(stream);
    return !stream.failed;
}

} // namespace qv::hostdos

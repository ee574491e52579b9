#include "hostdos/text_stream.h"

#include "hostdos/dos_files.h"

#include <span>

namespace qv::hostdos {

namespace {

constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t end_of_file_mark = 0x1A;

bool fill(text_stream& stream) {
    long got = dos_read(stream.handle, std::span<std::uint8_t>(stream.buffer));
    stream.pos = 0;
    stream.len = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (got < 0) stream.failed = true;
    return stream.len > 0;
}

// The next raw byte, or -1 when the file has no more.
int next_byte(text_stream& stream) {
    if (stream.pos == stream.len && !fill(stream)) return -1;
    return stream.buffer[stream.pos++];
}

// A byte still to come, left in the buffer.
int peek_byte(text_stream& stream) {
    if (stream.pos == stream.len && !fill(stream)) return -1;
    return stream.buffer[stream.pos];
}

// After a failed write nothing more goes out: the file ends where the loss began.
bool flush(text_stream& stream) {
    if (stream.failed) stream.len = 0;
    if (stream.len == 0) return !stream.failed;
    long put =
        dos_write(stream.handle, std::span<const std::uint8_t>(stream.buffer.data(), stream.len));
    if (put != static_cast<long>(stream.len)) stream.failed = true;
    stream.len = 0;
    return !stream.failed;
}

bool put_byte(text_stream& stream, std::uint8_t byte) {
    if (stream.failed) return false;
    if (stream.len == stream.buffer.size() && !flush(stream)) return false;
    stream.buffer[stream.len++] = byte;
    return !stream.failed;
}

bool open_with(text_stream& stream, int handle, bool writing) {
    stream.handle = handle > 0 ? handle : 0;
    stream.writing = writing;
    stream.at_end = false;
    stream.failed = false;
    stream.pos = 0;
    stream.len = 0;
    return handle > 0;
}

} // namespace

bool text_open_read(text_stream& stream, std::string_view path) {
    return open_with(stream, dos_open(path, dos_open_mode::read), false);
}

bool text_open_write(text_stream& stream, std::string_view path) {
    return open_with(stream, dos_create(path), true);
}

int text_getc_slow(text_stream& stream) {
    if (stream.handle == 0 || stream.writing || stream.at_end) return -1;
    int c = next_byte(stream);
    if (c == carriage_return && peek_byte(stream) == line_feed) c = next_byte(stream);
    if (c < 0 || c == end_of_file_mark) {
        stream.at_end = true;
        return -1;
    }
    return c;
}

bool text_putc_slow(text_stream& stream, int c) {
    if (stream.handle == 0 || !stream.writing) return false;
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == line_feed && !put_byte(stream, carriage_return)) return false;
    return put_byte(stream, byte);
}

bool text_puts(text_stream& stream, std::string_view text) {
    for (char c : text) {
        if (!text_putc(stream, static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool text_close(text_stream& stream) {
    if (stream.handle == 0) return false;
    if (stream.writing) flush(stream);
    if (dos_close(stream.handle) != 0) stream.failed = true;
    stream.handle = 0;
    stream.writing = false;
    stream.at_end = false;
    stream.pos = 0;
    stream.len = 0;
    return !stream.failed;
}

bool text_sync(text_stream& stream) {
    if (stream.handle == 0 || !stream.writing) return false;
    flush(stream);
    if (dos_flush(stream.handle) != 0) stream.failed = true;
    return !stream.failed;
}

} // namespace qv::hostdos

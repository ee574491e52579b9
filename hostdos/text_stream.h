// DOS text-mode streams: CR LF read as a line feed, Ctrl-Z ends the file, a line feed written as
// CR LF. Buffered over the DOS file handles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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
int text_getc(text_stream& stream);                               // -1 at the end
bool text_putc(text_stream& stream, int c);
bool text_puts(text_stream& stream, std::string_view text);
bool text_close(text_stream& stream); // flushes a writer; false when anything failed

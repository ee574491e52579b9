// Byte sources and sinks for the record conversion: a DOS text-mode file, or a buffer in memory
// (tests and fuzzing), behind one small struct so the conversion does not care which.
#pragma once

#include "hostdos/text_stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::converter {

constexpr int end_of_input = -1;

struct byte_source {
    hostdos::text_stream* file = nullptr;  // when set, bytes come from this stream
    std::span<const std::uint8_t> bytes{}; // otherwise from here
    std::size_t pos = 0;
};

struct byte_sink {
    hostdos::text_stream* file = nullptr;       // when set, bytes go to this stream
    std::vector<std::uint8_t>* bytes = nullptr; // otherwise here
    int last = end_of_input;                    // the last byte put; end_of_input before the first
    bool failed = false;                        // a write to the file failed
};

byte_source source_of(hostdos::text_stream& file);
byte_source source_of(std::span<const std::uint8_t> bytes);
byte_sink sink_of(hostdos::text_stream& file);
byte_sink sink_of(std::vector<std::uint8_t>& bytes);

// The next byte 0-255, or end_of_input.
inline int source_get(byte_source& in) {
    if (in.file != nullptr) return hostdos::text_getc(*in.file);
    if (in.pos < in.bytes.size()) return in.bytes[in.pos++];
    return end_of_input;
}

inline void sink_put(byte_sink& out, int c) {
    out.last = c;
    if (out.file != nullptr) {
        if (!hostdos::text_putc(*out.file, c)) out.failed = true;
    } else if (out.bytes != nullptr) {
        out.bytes->push_back(static_cast<std::uint8_t>(c));
    }
}

} // namespace qv::converter

// Byte sources and sinks for the record conversion: a DOS text-mode file, a buffer in memory
// (tests and fuzzing), or, for a sink, the cut itself, so that the cleaned text goes straight on.
// Bytes go one at a time or a block at a time.
#pragma once

#include "hostdos/text_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::converter {

constexpr int end_of_input = -1;

struct cut_state;
// The cut takes the bytes given to a sink of it (record_conversion.h).
void cut_take(cut_state& cut, std::span<const std::uint8_t> text);

struct byte_source {
    hostdos::text_stream* file = nullptr;  // when set, bytes come from this stream
    std::span<const std::uint8_t> bytes{}; // otherwise from here
    std::size_t pos = 0;
    std::size_t block_bytes = 0; // from memory: at most this much a block; 0 for all that is left
    // The blocks hold the text as it lies on the disk, up to its Ctrl-Z: a CR LF is not yet a
    // line feed. Only the one-pass steps read such a source; their cut joins the line ends.
    bool unjoined_line_ends = false;
};

struct byte_sink {
    hostdos::text_stream* file = nullptr;       // when set, bytes go to this stream
    std::vector<std::uint8_t>* bytes = nullptr; // or here
    cut_state* cut = nullptr;                   // or into this cut
    int last = end_of_input;                    // the last byte put; end_of_input before the first
    bool failed = false;                        // a write to the file failed
};

byte_source source_of(hostdos::text_stream& file);
byte_source source_of(std::span<const std::uint8_t> bytes);
// A file whose blocks come with their line ends unjoined (byte_source::unjoined_line_ends).
byte_source unjoined_source_of(hostdos::text_stream& file);
byte_sink sink_of(hostdos::text_stream& file);
byte_sink sink_of(std::vector<std::uint8_t>& bytes);
byte_sink sink_of(cut_state& cut);

// The next byte 0-255, or end_of_input.
inline int source_get(byte_source& in) {
    if (in.file != nullptr) return hostdos::text_getc(*in.file);
    if (in.pos < in.bytes.size()) return in.bytes[in.pos++];
    return end_of_input;
}

// The next bytes, as many as come at once; empty at the end. They hold until the next read.
inline std::span<const std::uint8_t> source_block(byte_source& in) {
    if (in.file != nullptr) {
        return in.unjoined_line_ends ? hostdos::text_read_unjoined(*in.file)
                                     : hostdos::text_read(*in.file);
    }
    std::size_t count = in.bytes.size() - std::min(in.pos, in.bytes.size());
    if (in.block_bytes != 0) count = std::min(count, in.block_bytes);
    std::span<const std::uint8_t> block = in.bytes.subspan(in.pos, count);
    in.pos += count;
    return block;
}

inline void sink_put(byte_sink& out, int c) {
    out.last = c;
    auto byte = static_cast<std::uint8_t>(c);
    if (out.file != nullptr) {
        if (!hostdos::text_putc(*out.file, byte)) out.failed = true;
    } else if (out.bytes != nullptr) {
        out.bytes->push_back(byte);
    } else if (out.cut != nullptr) {
        cut_take(*out.cut, std::span<const std::uint8_t>(&byte, 1));
    }
}

inline void sink_write(byte_sink& out, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    out.last = bytes.back();
    if (out.file != nullptr) {
        if (!hostdos::text_write(*out.file, bytes)) out.failed = true;
    } else if (out.bytes != nullptr) {
        out.bytes->insert(out.bytes->end(), bytes.begin(), bytes.end());
    } else if (out.cut != nullptr) {
        cut_take(*out.cut, bytes);
    }
}

// sink_write of bytes that the caller knows to hold no line feed: a file takes them as they are.
inline void sink_write_run(byte_sink& out, std::span<const std::uint8_t> run) {
    if (out.file == nullptr) {
        sink_write(out, run);
        return;
    }
    if (run.empty()) return;
    out.last = run.back();
    if (!hostdos::text_write_run(*out.file, run)) out.failed = true;
}

} // namespace qv::converter

// Byte sources and sinks for the record conversion: a DOS text-mode file, a buffer in memory
// (tests and fuzzing), or, for a sink, the block writer (the output, written behind the
// conversion) or the cut itself, so that the cleaned text goes straight on.
// Bytes go one at a time or a block at a time.
#pragma once

#include "converter/block_reader.h"
#include "converter/block_writer.h"
#include "hostdos/text_stream.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    bool reads_ahead = false; // a file's blocks after its first come from the block reader
};

// The room a sink into memory gives at once unless told otherwise (byte_sink::room_bytes).
constexpr std::size_t memory_room_bytes = 4096;

struct byte_sink {
    hostdos::text_stream* file = nullptr;       // when set, bytes go to this stream
    std::vector<std::uint8_t>* bytes = nullptr; // or here
    std::size_t room_bytes = 0; // into memory: at most this much room at once (sink_room), if set
    cut_state* cut = nullptr;   // or into this cut
    bool to_writer = false;     // or, when set, to the block writer
    int last = end_of_input;    // the last byte put; end_of_input before the first
    bool failed = false;        // a write to the file failed
};

byte_source source_of(hostdos::text_stream& file);
byte_source source_of(std::span<const std::uint8_t> bytes);
// A file whose blocks come with their line ends unjoined (byte_source::unjoined_line_ends).
byte_source unjoined_source_of(hostdos::text_stream& file);
// Such a file read ahead by the block reader (reader_stop before the file is closed).
byte_source read_ahead_source_of(hostdos::text_stream& file);
byte_sink sink_of(hostdos::text_stream& file);
byte_sink sink_of(std::vector<std::uint8_t>& bytes);
byte_sink sink_of(cut_state& cut);
// The block writer, once opened on the output's handle.
byte_sink sink_of_writer();

// The next byte 0-255, or end_of_input.
inline int source_get(byte_source& in) {
    if (in.file != nullptr) return hostdos::text_getc(*in.file);
    if (in.pos < in.bytes.size()) return in.bytes[in.pos++];
    return end_of_input;
}

// The next bytes, as many as come at once; empty at the end. They hold until the next read.
inline std::span<const std::uint8_t> source_block(byte_source& in) {
    if (in.file != nullptr) {
        if (in.reads_ahead) return reader_next(*in.file);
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
    if (out.to_writer) {
        if (!writer_put_byte(byte)) out.failed = true;
    } else if (out.file != nullptr) {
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
    if (out.to_writer) {
        if (!writer_put(bytes)) out.failed = true;
    } else if (out.file != nullptr) {
        if (!hostdos::text_write(*out.file, bytes)) out.failed = true;
    } else if (out.bytes != nullptr) {
        out.bytes->insert(out.bytes->end(), bytes.begin(), bytes.end());
    } else if (out.cut != nullptr) {
        cut_take(*out.cut, bytes);
    }
}

// Room straight after what the sink holds, up to `wanted` bytes, for a step that puts its bytes
// there itself and then says how many it put (sink_advance); empty where the sink takes its bytes
// otherwise. Only bytes that hold no line feed go there.
inline std::span<std::uint8_t> sink_room(byte_sink& out, std::size_t wanted) {
    if (out.to_writer) {
        std::span<std::uint8_t> room = writer_room();
        return room.first(std::min(wanted, room.size()));
    }
    if (out.file != nullptr) {
        hostdos::text_stream& file = *out.file;
        std::size_t free = file.block - std::min(file.len, file.block);
        return std::span<std::uint8_t>(file.buffer).subspan(file.len, std::min(wanted, free));
    }
    if (out.bytes == nullptr) return {};
    wanted = std::min(wanted, out.room_bytes != 0 ? out.room_bytes : memory_room_bytes);
    std::size_t held = out.bytes->size();
    out.bytes->resize(held + wanted);
    return std::span<std::uint8_t>(*out.bytes).subspan(held);
}

// The first `count` bytes of the room sink_room gave are the sink's; the rest is not.
inline void sink_advance(byte_sink& out, std::span<std::uint8_t> room, std::size_t count) {
    if (count > 0) out.last = room[count - 1];
    if (out.to_writer) {
        writer_advance(count);
    } else if (out.file != nullptr) {
        out.file->len += count;
    } else if (out.bytes != nullptr) {
        out.bytes->resize(out.bytes->size() - room.size() + count);
    }
}

// sink_write of bytes that the caller knows to hold no line feed: a file takes them as they are.
inline void sink_write_run(byte_sink& out, std::span<const std::uint8_t> run) {
    if (run.empty()) return;
    if (out.to_writer) {
        out.last = run.back();
        if (!writer_put_run(run)) out.failed = true;
    } else if (out.file != nullptr) {
        out.last = run.back();
        if (!hostdos::text_write_run(*out.file, run)) out.failed = true;
    } else {
        sink_write(out, run);
    }
}

// sink_write_run of a run whose length the program fixes: into the block writer's room it goes
// as one move of that size, which the compiler lays out in place (the counts of the general
// copy are for runs of any length).
template <std::size_t size>
inline void sink_write_fixed(byte_sink& out, const std::array<std::uint8_t, size>& run) {
    if (out.to_writer) {
        std::span<std::uint8_t> room = writer_room();
        if (room.size() >= size) {
            std::memcpy(room.data(), run.data(), size);
            writer_advance(size);
            out.last = run.back();
            return;
        }
    }
    sink_write_run(out, run);
}

} // namespace qv::converter

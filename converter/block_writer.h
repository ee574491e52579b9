// The output file written behind the conversion. The converted bytes fill a block while the
// blocks filled before go to the disk on a thread of their own: writing the file costs the host
// about as much as reading and converting the reports, and the two then overlap.
//
// The file gets the bytes the text stream would give it (a line feed as CR LF). A failure is
// known once the blocks handed over have gone (writer_settle, at the end of each report), and
// after a failed write nothing more goes out: the file ends where the loss began. The blocks are
// larger than the stream's, so that the thread is woken seldom. The thread runs only while
// blocks are on their way: between two reports, and whenever the program asks or answers
// anything, there is none. A drive with limited space is written through the stream itself.
#pragma once

#include "converter/block_pipe.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qv::converter {

constexpr std::size_t writer_block_bytes = 1024 * 1024;
constexpr std::size_t writer_block_count = 3;

struct block_writer {
    int handle = 0;        // the DOS handle written; 0 when none
    std::size_t fill = 0;  // the block being filled (the program's own)
    std::size_t count = 0; // bytes in it
    // Blocks handed over go to the disk in turn on the thread, or are dropped after a failure
    // (the pipe's), once the thread is told to finish.
    block_pipe pipe{writer_block_count};
    bool too_large = false; // a write refused past the file-size limit (EFBIG); read once settled
    // Not cleared: only the blocks filled take memory.
    std::array<std::array<std::uint8_t, writer_block_bytes>, writer_block_count> blocks;
};

extern block_writer writer;

// Waits for the thread, forgets the handle and the bytes not yet written.
void writer_reset();

// Writes to this DOS handle from now on, from an empty block.
void writer_open(int handle);

// The general case of writer_put_run: a full block handed over, and line feeds (as CR LF: the
// text stream's way). False when a write has failed so far.
bool writer_put_slow(std::span<const std::uint8_t> bytes);

// Bytes as the text stream would write them; false when a write has failed so far.
inline bool writer_put(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= writer_block_bytes - writer.count &&
        std::memchr(bytes.data(), '\n', bytes.size()) == nullptr) {
        std::memcpy(writer.blocks[writer.fill].data() + writer.count, bytes.data(), bytes.size());
        writer.count += bytes.size();
        return true;
    }
    return writer_put_slow(bytes);
}

// writer_put of bytes that the caller knows to hold no line feed.
inline bool writer_put_run(std::span<const std::uint8_t> run) {
    if (run.size() <= writer_block_bytes - writer.count) {
        std::memcpy(writer.blocks[writer.fill].data() + writer.count, run.data(), run.size());
        writer.count += run.size();
        return true;
    }
    return writer_put_slow(run);
}

inline bool writer_put_byte(std::uint8_t byte) {
    if (byte != '\n' && writer.count < writer_block_bytes) {
        writer.blocks[writer.fill][writer.count++] = byte;
        return true;
    }
    return writer_put_slow(std::span<const std::uint8_t>(&byte, 1));
}

// The free part of the block being filled, for bytes without a line feed put there directly
// (writer_advance says how many).
inline std::span<std::uint8_t> writer_room() {
    return std::span<std::uint8_t>(writer.blocks[writer.fill]).subspan(writer.count);
}

inline void writer_advance(std::size_t count) {
    writer.count += count;
}

// Every block handed over written and the thread ended; false when a write has failed so far.
bool writer_settle();

// Settled, and the block being filled written too; false when anything failed.
bool writer_flush();

} // namespace qv::converter

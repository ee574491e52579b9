// The output file written behind the conversion. The converted bytes fill a block while the
// blocks filled before go to the disk on a thread of their own: writing the file costs the host
// about as much as reading and converting the reports, and the two then overlap. The record
// counter's lines into a file or a pipe go the same way, through a block writer of their own.
//
// The file gets the bytes the text stream would give it (a line feed as CR LF). A failure is
// known once the blocks handed over have gone (writer_settle, at the end of each report), and
// after a failed write nothing more goes out: the file ends where the loss began. The blocks are
// larger than the stream's, so that the thread is woken seldom. The thread runs only while
// blocks are on their way: between two reports, and whenever the program asks or answers
// anything, there is none. A drive with limited space is written through the stream itself.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>

namespace qv::converter {

constexpr std::size_t writer_block_bytes = 1024 * 1024;
constexpr std::size_t writer_block_count = 3;

struct block_writer;
// Where a writer's blocks go: true when the whole block went.
using block_send = bool (*)(block_writer& to, std::span<const std::uint8_t> block);

struct block_writer {
    block_send send = nullptr;
    int handle = 0;        // the DOS handle written, for a writer to a file
    std::size_t fill = 0;  // the block being filled
    std::size_t count = 0; // bytes in it
    // Shared with the thread, under `lock`: blocks are handed over and gone through in turn, the
    // block of number n in the slot n % writer_block_count.
    std::size_t handed = 0;
    std::size_t gone = 0; // written, or dropped after a failure
    bool failed = false;
    bool settling = false; // the thread ends once every block handed over is gone
    std::array<std::size_t, writer_block_count> lengths{};
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
    // Not cleared: only the blocks filled take memory.
    std::array<std::array<std::uint8_t, writer_block_bytes>, writer_block_count> blocks;
};

// The output file's writer; the record counter's is console_writer (record_counter.h).
extern block_writer writer;

// Waits for the thread, forgets where the blocks went and the bytes not yet written.
void writer_reset(block_writer& w = writer);

// Writes to this DOS handle from now on, from an empty block.
void writer_open(int handle);
// Writes through `send` from now on, from an empty block.
void writer_open_to(block_writer& w, block_send send);

// The general case of writer_put_run: a full block handed over, and line feeds (as CR LF: the
// text stream's way). False when a write has failed so far.
bool writer_put_slow(block_writer& w, std::span<const std::uint8_t> bytes);

// Bytes as the text stream would write them; false when a write has failed so far.
inline bool writer_put(std::span<const std::uint8_t> bytes, block_writer& w = writer) {
    if (bytes.size() <= writer_block_bytes - w.count &&
        std::memchr(bytes.data(), '\n', bytes.size()) == nullptr) {
        std::memcpy(w.blocks[w.fill].data() + w.count, bytes.data(), bytes.size());
        w.count += bytes.size();
        return true;
    }
    return writer_put_slow(w, bytes);
}

// writer_put of bytes that the caller knows to hold no line feed.
inline bool writer_put_run(std::span<const std::uint8_t> run, block_writer& w = writer) {
    if (run.size() <= writer_block_bytes - w.count) {
        std::memcpy(w.blocks[w.fill].data() + w.count, run.data(), run.size());
        w.count += run.size();
        return true;
    }
    return writer_put_slow(w, run);
}

inline bool writer_put_byte(std::uint8_t byte, block_writer& w = writer) {
    if (byte != '\n' && w.count < writer_block_bytes) {
        w.blocks[w.fill][w.count++] = byte;
        return true;
    }
    return writer_put_slow(w, std::span<const std::uint8_t>(&byte, 1));
}

// The free part of the block being filled, for bytes without a line feed put there directly
// (writer_advance says how many).
inline std::span<std::uint8_t> writer_room(block_writer& w = writer) {
    return std::span<std::uint8_t>(w.blocks[w.fill]).subspan(w.count);
}

inline void writer_advance(std::size_t count, block_writer& w = writer) {
    w.count += count;
}

// Every block handed over written and the thread ended; false when a write has failed so far.
bool writer_settle(block_writer& w = writer);

// Settled, and the block being filled written too; false when anything failed.
bool writer_flush(block_writer& w = writer);

} // namespace qv::converter

/*
 * Output bytes gather in one block on the program's thread, and a full block goes through the pipe
 * to a helper that writes it. The first failure stays in the pipe, and later blocks are dropped.
 * Settling ends the helper but keeps the partly filled block; flushing then writes that one
 * itself, so the file keeps its order.
 */
#include "converter/block_writer.h"

#include "hostdos/dos_files.h"

#include <cerrno>

#include <algorithm>

namespace qv::converter {

block_writer writer;

namespace {

bool write_block(std::size_t slot, std::size_t length) {
    std::span<const std::uint8_t> block(writer.blocks[slot].data(), length);
    // Cleared first so that an old EFBIG is not taken for this write's.
    errno = 0;
    if (hostdos::dos_write(writer.handle, block) == static_cast<long>(length)) return true;
    if (errno == EFBIG) writer.too_large = true;
    return false;
}

// The thread: each block handed over in turn to the disk, until the writer settles.
void write_blocks() {
    std::uint64_t number = 0;
    std::size_t length = 0;
    while (writer.pipe.take(number, length)) {
        // After a failure blocks are still taken and given back, or the producer would wait for
        // room forever.
        if (!writer.pipe.failed() && !write_block(number % writer_block_count, length))
            writer.pipe.fail();
        writer.pipe.give_back();
    }
}

// The full block to the thread, started if need be; the next slot free to fill.
bool hand_over() {
    writer.pipe.start(write_blocks);
    writer.pipe.hand_over(writer.count);
    std::uint64_t number = 0;
    writer.pipe.wait_for_room(number);
    writer.fill = number % writer_block_count;
    writer.count = 0;
    return !writer.pipe.failed();
}

bool put_bytes(std::span<const std::uint8_t> bytes) {
    bool ok = true;
    while (!bytes.empty()) {
        // A block filled exactly to its end goes out only when another byte comes or on a flush.
        // The call stands before ok so that it runs even after a failure.
        if (writer.count == writer_block_bytes) ok = hand_over() && ok;
        std::size_t take = std::min(writer_block_bytes - writer.count, bytes.size());
        std::memcpy(writer.blocks[writer.fill].data() + writer.count, bytes.data(), take);
        writer.count += take;
        bytes = bytes.subspan(take);
    }
    return ok;
}

} // namespace

void writer_reset() {
    // The helper uses the handle and the blocks, so it must end before they change.
    writer_settle();
    writer.pipe.reset();
    writer.handle = 0;
    writer.fill = 0;
    writer.count = 0;
    writer.too_large = false;
}

void writer_open(int handle) {
    writer_reset();
    writer.handle = handle;
}

bool writer_put_slow(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t line_end[] = {'\r', '\n'};
    bool ok = true;
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        std::size_t run =
            found == nullptr
                ? bytes.size()
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
        ok = put_bytes(bytes.first(run)) && ok;
        if (found == nullptr) break;
        // The pair may be split between two blocks.
        ok = put_bytes(line_end) && ok;
        bytes = bytes.subspan(run + 1);
    }
    return ok;
}

bool writer_settle() {
    writer.pipe.finish();
    return !writer.pipe.failed();
}

bool writer_flush() {
    if (!writer_settle()) return false;
    if (writer.count > 0 && !write_block(writer.fill, writer.count)) writer.pipe.fail();
    writer.count = 0;
    return !writer.pipe.failed();
}

} // namespace qv::converter

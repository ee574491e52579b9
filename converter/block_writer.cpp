#include "converter/block_writer.h"

#include "exitguard/exit_guard.h"
#include "hostdos/dos_files.h"

#include <cerrno>

#include <algorithm>

namespace qv::converter {

block_writer writer;

namespace {

bool write_block(std::size_t slot, std::size_t length) {
    std::span<const std::uint8_t> block(writer.blocks[slot].data(), length);
    errno = 0;
    if (hostdos::dos_write(writer.handle, block) == static_cast<long>(length)) return true;
    if (errno == EFBIG) writer.too_large = true;
    return false;
}

// The thread: each block handed over in turn to the disk, until settling finds none left.
void write_blocks() {
    std::unique_lock held(writer.lock);
    for (;;) {
        writer.changed.wait(held, [] { return writer.gone != writer.handed || writer.settling; });
        if (writer.gone == writer.handed) return;
        std::size_t slot = writer.gone % writer_block_count;
        std::size_t length = writer.lengths[slot];
        bool dropped = writer.failed;
        held.unlock();
        bool written = dropped || write_block(slot, length);
        held.lock();
        if (!written) writer.failed = true;
        ++writer.gone;
        writer.changed.notify_all();
    }
}

// The full block to the thread, started if need be; the next slot free to fill.
bool hand_over() {
    if (!writer.thread.joinable()) writer.thread = exitguard::start_helper_thread(write_blocks);
    std::unique_lock held(writer.lock);
    writer.lengths[writer.fill] = writer.count;
    ++writer.handed;
    writer.changed.notify_all();
    writer.changed.wait(held, [] { return writer.handed - writer.gone < writer_block_count; });
    writer.fill = writer.handed % writer_block_count;
    writer.count = 0;
    return !writer.failed;
}

bool put_bytes(std::span<const std::uint8_t> bytes) {
    bool ok = true;
    while (!bytes.empty()) {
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
    writer_settle();
    writer.handle = 0;
    writer.fill = 0;
    writer.count = 0;
    writer.handed = 0;
    writer.gone = 0;
    writer.failed = false;
    writer.too_large = false;
    writer.lengths.fill(0);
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
        ok = put_bytes(line_end) && ok;
        bytes = bytes.subspan(run + 1);
    }
    return ok;
}

bool writer_settle() {
    if (writer.thread.joinable()) {
        {
            std::lock_guard held(writer.lock);
            writer.settling = true;
        }
        writer.changed.notify_all();
        writer.thread.join();
        writer.settling = false;
    }
    return !writer.failed;
}

bool writer_flush() {
    if (!writer_settle()) return false;
    if (writer.count > 0 && !write_block(writer.fill, writer.count)) writer.failed = true;
    writer.count = 0;
    return !writer.failed;
}

} // namespace qv::converter

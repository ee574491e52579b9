#include "converter/block_writer.h"

#include "hostdos/dos_files.h"

#include <algorithm>

namespace qv::converter {

block_writer writer;

namespace {

bool send_to_file(block_writer& to, std::span<const std::uint8_t> block) {
    return hostdos::dos_write(to.handle, block) == static_cast<long>(block.size());
}

bool write_block(block_writer& w, std::size_t slot, std::size_t length) {
    return w.send(w, std::span<const std::uint8_t>(w.blocks[slot].data(), length));
}

// The thread: each block handed over in turn to where the blocks go, until settling finds none
// left.
void write_blocks(block_writer& w) {
    std::unique_lock held(w.lock);
    for (;;) {
        w.changed.wait(held, [&w] { return w.gone != w.handed || w.settling; });
        if (w.gone == w.handed) return;
        std::size_t slot = w.gone % writer_block_count;
        std::size_t length = w.lengths[slot];
        bool dropped = w.failed;
        held.unlock();
        bool written = dropped || write_block(w, slot, length);
        held.lock();
        if (!written) w.failed = true;
        ++w.gone;
        w.changed.notify_all();
    }
}

// The full block to the thread, started if need be; the next slot free to fill.
bool hand_over(block_writer& w) {
    if (!w.thread.joinable()) w.thread = std::thread(write_blocks, std::ref(w));
    std::unique_lock held(w.lock);
    w.lengths[w.fill] = w.count;
    ++w.handed;
    w.changed.notify_all();
    w.changed.wait(held, [&w] { return w.handed - w.gone < writer_block_count; });
    w.fill = w.handed % writer_block_count;
    w.count = 0;
    return !w.failed;
}

bool put_bytes(block_writer& w, std::span<const std::uint8_t> bytes) {
    bool ok = true;
    while (!bytes.empty()) {
        if (w.count == writer_block_bytes) ok = hand_over(w) && ok;
        std::size_t take = std::min(writer_block_bytes - w.count, bytes.size());
        std::memcpy(w.blocks[w.fill].data() + w.count, bytes.data(), take);
        w.count += take;
        bytes = bytes.subspan(take);
    }
    return ok;
}

} // namespace

void writer_reset(block_writer& w) {
    writer_settle(w);
    w.send = nullptr;
    w.handle = 0;
    w.fill = 0;
    w.count = 0;
    w.handed = 0;
    w.gone = 0;
    w.failed = false;
    w.lengths.fill(0);
}

void writer_open(int handle) {
    writer_open_to(writer, send_to_file);
    writer.handle = handle;
}

void writer_open_to(block_writer& w, block_send send) {
    writer_reset(w);
    w.send = send;
}

bool writer_put_slow(block_writer& w, std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t line_end[] = {'\r', '\n'};
    bool ok = true;
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        std::size_t run =
            found == nullptr
                ? bytes.size()
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
        ok = put_bytes(w, bytes.first(run)) && ok;
        if (found == nullptr) break;
        ok = put_bytes(w, line_end) && ok;
        bytes = bytes.subspan(run + 1);
    }
    return ok;
}

bool writer_settle(block_writer& w) {
    if (w.thread.joinable()) {
        {
            std::lock_guard held(w.lock);
            w.settling = true;
        }
        w.changed.notify_all();
        w.thread.join();
        w.settling = false;
    }
    return !w.failed;
}

bool writer_flush(block_writer& w) {
    if (!writer_settle(w)) return false;
    if (w.count > 0 && !write_block(w, w.fill, w.count)) w.failed = true;
    w.count = 0;
    return !w.failed;
}

} // namespace qv::converter

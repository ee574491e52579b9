#include "converter/block_reader.h"

#include "formats/dos_file.h"
#include "hostdos/dos_files.h"

#include <cstring>

namespace qv::converter {

block_reader reader;

namespace {

// The thread: blocks read in turn into the slots the conversion is not using, until a block
// holds the end of the text or the reading is given up.
void read_blocks() {
    std::unique_lock held(reader.lock);
    for (;;) {
        // The block given out last stays in use, and those read after it wait for their turn;
        // every other slot may be read into.
        reader.changed.wait(held, [] {
            std::size_t in_use = reader.given == 0 ? 0 : reader.given - 1;
            return reader.stopping || reader.read - in_use < reader_block_count;
        });
        if (reader.stopping) return;
        std::size_t slot = reader.read % reader_block_count;
        held.unlock();
        std::span<std::uint8_t> block(reader.blocks[slot]);
        long got = hostdos::dos_read(reader.handle, block);
        std::size_t count = got > 0 ? static_cast<std::size_t>(got) : 0;
        const void* mark = std::memchr(block.data(), formats::dos_text_end_mark, count);
        std::size_t text =
            mark == nullptr
                ? count
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - block.data());
        held.lock();
        reader.lengths[slot] = text;
        ++reader.read;
        // A short block is the file's end and a Ctrl-Z the text's; a failed read ends the text
        // cut short.
        reader.failed = got < 0;
        reader.ended = reader.failed || text < block.size();
        reader.changed.notify_all();
        if (reader.ended) return;
    }
}

// Whether the stream's text goes on past what its buffer holds.
bool goes_on(const hostdos::text_stream& stream) {
    return stream.pos == stream.len && stream.mark == stream.len && !stream.at_end &&
           !stream.host_end && !stream.failed && !stream.writing && stream.handle != 0;
}

} // namespace

void reader_stop() {
    if (reader.thread.joinable()) {
        {
            std::lock_guard held(reader.lock);
            reader.stopping = true;
        }
        reader.changed.notify_all();
        reader.thread.join();
    }
    reader.reading = false;
    reader.handle = 0;
    reader.given = 0;
    reader.read = 0;
    reader.ended = false;
    reader.failed = false;
    reader.stopping = false;
}

bool reader_failed() {
    std::lock_guard held(reader.lock);
    return reader.failed;
}

std::span<const std::uint8_t> reader_next(hostdos::text_stream& stream) {
    if (!reader.reading) {
        if (!goes_on(stream)) return hostdos::text_read_unjoined(stream);
        reader.reading = true;
        reader.handle = stream.handle;
        reader.thread = std::thread(read_blocks);
    }
    std::unique_lock held(reader.lock);
    ++reader.given;
    reader.changed.notify_all();
    reader.changed.wait(held, [] { return reader.read >= reader.given || reader.ended; });
    if (reader.read < reader.given) return {};
    std::size_t slot = (reader.given - 1) % reader_block_count;
    std::size_t length = reader.lengths[slot];
    // Past the text's end nothing more is read: the stream ends as its own reading would.
    if (length == 0) return {};
    return std::span<const std::uint8_t>(reader.blocks[slot].data(), length);
}

} // namespace qv::converter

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
    for (;;) {
        std::uint64_t number = 0;
        if (!reader.pipe.wait_for_room(number)) return;
        std::span<std::uint8_t> block(reader.blocks[number % reader_block_count]);
        long got = hostdos::dos_read(reader.handle, block);
        std::size_t count = got > 0 ? static_cast<std::size_t>(got) : 0;
        const void* mark = std::memchr(block.data(), formats::dos_text_end_mark, count);
        std::size_t text =
            mark == nullptr
                ? count
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - block.data());
        // A short block is the file's end and a Ctrl-Z the text's; a failed read ends the text
        // cut short.
        if (got < 0) reader.pipe.fail();
        const bool ended = got < 0 || text < block.size();
        reader.pipe.hand_over(text, ended);
        if (ended) return;
    }
}

// Whether the stream's text goes on past what its buffer holds.
bool goes_on(const hostdos::text_stream& stream) {
    return stream.pos == stream.len && stream.mark == stream.len && !stream.at_end &&
           !stream.host_end && !stream.failed && !stream.writing && stream.handle != 0;
}

} // namespace

void reader_stop() {
    reader.pipe.stop();
    reader.reading = false;
    reader.handle = 0;
}

bool reader_failed() {
    return reader.pipe.failed();
}

std::span<const std::uint8_t> reader_next(hostdos::text_stream& stream) {
    if (!reader.reading) {
        if (!goes_on(stream)) return hostdos::text_read_unjoined(stream);
        reader.reading = true;
        reader.handle = stream.handle;
        reader.pipe.start(read_blocks);
    } else {
        // The block given out last is done with.
        reader.pipe.give_back();
    }
    std::uint64_t number = 0;
    std::size_t length = 0;
    // Past the text's end nothing more is read: the stream ends as its own reading would.
    if (!reader.pipe.take(number, length) || length == 0) return {};
    return std::span<const std::uint8_t>(reader.blocks[number % reader_block_count].data(), length);
}

} // namespace qv::converter

// A report read ahead of the conversion. Once the text stream's first block is used up (the
// heading is read from it a character at a time), the next blocks come from the disk on a thread
// of their own while the conversion goes through the one before: reading the report costs the
// host much of what converting it does, and the two then overlap.
//
// The text is the stream's: each block read whole unless the file ends, given up to the first
// Ctrl-Z, line ends as they lie in the file (text_read_unjoined). A read that fails ends the text
// as it ends the stream's, and is kept so that the caller fails the report (reader_failed). The
// blocks are larger than the stream's, so that the thread is woken seldom; the conversion takes
// its text cut anywhere. The thread runs only while the report is read: it ends when the text
// does, or when the reading is given up (reader_stop).
#pragma once

#include "converter/block_pipe.h"
#include "hostdos/text_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::converter {

constexpr std::size_t reader_block_bytes = 1024 * 1024;
constexpr std::size_t reader_block_count = 3;

struct block_reader {
    bool reading = false; // a thread was started for the stream being read
    int handle = 0;       // read by the thread only while it runs
    // The thread reads into the slots the pipe gives it; the block given out last is in use
    // until the next is asked for. A failed read ends the text, cut short (the pipe's failure).
    block_pipe pipe{reader_block_count};
    // Not cleared: only the blocks read take memory.
    std::array<std::array<std::uint8_t, reader_block_bytes>, reader_block_count> blocks;
};

extern block_reader reader;

// Ends the thread and forgets the blocks read.
void reader_stop();

// Whether a block read ahead could not be read, so that the text given out was cut short.
bool reader_failed();

// The next text of the stream, as text_read_unjoined gives it: what its buffer still holds, then
// the blocks read ahead; empty at the end of the text. It holds until the next call.
std::span<const std::uint8_t> reader_next(hostdos::text_stream& stream);

} // namespace qv::converter

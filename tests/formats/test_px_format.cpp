// The shared PX rules over memory: the reader gives the same window data however the file is
// cut into blocks, stops at the capacity, and the writer's pieces make the layout byte for byte.
#include "px_file_builder.h"

#include "formats/px_format.h"
#include "formats/window_data_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::formats;
using namespace qv::test;

namespace {

const std::uint8_t* bytes_of(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Bytes are stored by the position the reader names, not in order of arrival, so `data` also shows
// where each byte was put.
struct collected {
    std::string data;
    std::size_t runs = 0; // calls of the run sink
};

// Fills a gap before `at` with '?', so a position the reader skips shows up as a wrong byte in the
// comparison. A position sent twice keeps the later byte.
void collect(void* context, std::uint32_t at, std::uint8_t b) {
    std::string& data = static_cast<collected*>(context)->data;
    if (data.size() <= at) data.resize(at + 1, '?');
    data[at] = static_cast<char>(b);
}

// Passes its bytes on through collect, so both kinds of sink build `data` by the same rule and
// their results can be compared directly.
void collect_run(void* context, std::uint32_t at, const std::uint8_t* bytes, std::uint32_t count) {
    auto* out = static_cast<collected*>(context);
    ++out->runs;
    EXPECT_NE(count, 0U) << "an empty run at " << at;
    for (std::uint32_t i = 0; i < count; ++i) collect(context, at + i, bytes[i]);
}

// A sink taking every byte alone, and one taking runs of text too.
enum class sink_kind { bytes, runs };

// With a null run call the reader has to hand over text byte by byte through collect;
// read_in_blocks checks that by expecting a run count of 0.
px_sink sink_of(collected& out, sink_kind kind) {
    return px_sink{&out, collect, kind == sink_kind::runs ? collect_run : nullptr};
}

// The window data the reader makes of `file` fed in blocks of `block` bytes; empty when refused.
std::string read_in_blocks(const std::string& file, std::size_t block, std::uint32_t capacity,
                           sink_kind kind = sink_kind::bytes) {
    collected out;
    const px_sink sink = sink_of(out, kind);
    px_reader reader = px_reader_start(capacity);
    // The last block is trimmed to what remains of the file.
    for (std::size_t at = 0; at < file.size(); at += block)
        px_read_bytes(reader, bytes_of(file) + at, std::min(block, file.size() - at), sink);
    const std::uint32_t length = px_read_end(reader, sink);
    if (kind == sink_kind::bytes) {
        EXPECT_EQ(out.runs, 0U);
    }
    // Length 0 means the data was refused. A file without notes is different: it still gives the
    // final NUL, so its length is 1.
    if (length == 0) return "";
    EXPECT_EQ(length, out.data.size());
    return out.data;
}

TEST(PxFormat, BlocksOfAnySizeReadAlike) {
    struct read_case {
        const char* name;
        std::string notes;
        std::string data;
    };
    // The numbers that are not plain: "x" is no number, so that note takes 38, 10 and 4. The tab
    // after 40 keeps the width but leaves the height at 10. 100000 wraps to 34464 in 16 bits,
    // whose low byte is 160, and 256 has low byte 0, so the height is 10 again. A NUL in the text
    // vanishes, but in "40 1 NUL 2 4" it ends the height at 1, giving neither 12 nor flags of 2.
    const read_case cases[] = {
        {"notes with CR LF", "40 12 4\r\nfirst\r\nline two" + gs + "\r\n20 5 4\r\nx" + gs + "\r\n",
         window(40, 12, 4, "first\1line two") + window(20, 5, 4, "x") + nul},
        {"notes with LF alone", "40 12 4\nfirst\nline two" + gs + "\n20 5 4\nx" + gs + "\n",
         window(40, 12, 4, "first\1line two") + window(20, 5, 4, "x") + nul},
        {"CR alone", "40 12 4\rab\rcd" + gs, window(40, 12, 4, "ab\1cd") + nul},
        {"CR right before GS", "9 3 4\r\na\r" + gs + "\r\n8 2 4\r\nb" + gs,
         window(9, 3, 4, "a\1") + window(8, 2, 4, "b") + nul},
        {"defaults, a tab, a wrap and a low byte 0",
         "x\r\na" + gs + "40\t12 4\r\nb" + gs + "100000 256 1\r\nc" + gs,
         window(38, 10, 4, "a") + window(40, 10, 4, "b") + window(160, 10, 1, "c") + nul},
        {"NULs dropped", "40 1" + nul + "2 4\r\nA" + nul + "B" + gs, window(40, 1, 4, "AB") + nul},
        {"the end inside the numbers drops that note", "9 3 4\r\na" + gs + "\r\n40 12",
         window(9, 3, 4, "a") + nul},
        {"the end after the numbers keeps an empty note", "9 3 4 ", window(9, 3, 4, "") + nul},
        {"nothing after the front", "", nul},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocks of one byte part CR from LF, digits from digits and GS from its line end, so the
        // reader has to carry its state from call to call. The last size gives the file in one
        // piece.
        const std::string file = px_front() + c.notes;
        for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                  std::size_t{512}, file.size()}) {
            SCOPED_TRACE(block);
            EXPECT_EQ(read_in_blocks(file, block, 71680), c.data);
            EXPECT_EQ(read_in_blocks(file, block, 71680, sink_kind::runs), c.data) << "in runs";
        }
        std::vector<std::uint8_t> out(71680);
        // The call that reads a whole buffer at once must agree with the reader fed in blocks.
        const std::uint32_t length = px_read_buffer(bytes_of(file), file.size(), out.data(), 71680);
        EXPECT_EQ(std::string(out.begin(), out.begin() + length), c.data);
    }
    // Without the separator the front never ends, so the line "1 2 3" is not taken for a header
    // and just the final NUL comes out.
    EXPECT_EQ(read_in_blocks("no separator at all\r\n1 2 3\r\n", 5, 71680), nul);
}

// Text goes to a sink with runs as runs, cut where a line end, a NUL, a GS or a block's end cuts
// it, and exactly as the bytes alone would go.
TEST(PxFormat, TextGoesOutInRuns) {
    const std::string file = px_front() + "9 3 4\r\nabc\r\ndef" + nul + "gh\nij" + gs + "\r\n";
    collected out;
    const px_sink sink = sink_of(out, sink_kind::runs);
    px_reader reader = px_reader_start(71680);
    EXPECT_TRUE(px_read_bytes(reader, bytes_of(file), file.size(), sink));
    // 4 bytes start the window (NUL, width, height, flags), 12 are "abc", a line mark, "defgh", a
    // line mark and "ij", and 1 is the final NUL.
    EXPECT_EQ(px_read_end(reader, sink), 4U + 12U + 1U);
    EXPECT_EQ(out.data, window(9, 3, 4, "abc\1defgh\1ij") + nul);
    EXPECT_EQ(out.runs, 4U) << "abc, def, gh, ij";
}

// Window data must stay below the capacity, as a window-data load requires.
TEST(PxFormat, CapacityIsNeverReached) {
    const std::uint32_t capacity = 64;
    // One window of t text bytes: 4 + t bytes, then the final NUL.
    const std::string fits = "9 3 4\r\n" + std::string(58, 'x') + gs;
    // With 58 text bytes the data is 4 + 58 + 1 = 63 bytes, one below the capacity. One more x
    // makes it 64, which equals the capacity and is refused.
    const std::string reaches = "9 3 4\r\n" + std::string(59, 'x') + gs;
    for (sink_kind kind : {sink_kind::bytes, sink_kind::runs}) {
        for (std::size_t block : {std::size_t{3}, std::size_t{1000}}) {
            EXPECT_EQ(read_in_blocks(px_front() + fits, block, capacity, kind).size(),
                      capacity - 1);
            EXPECT_EQ(read_in_blocks(px_front() + reaches, block, capacity, kind), "");
        }
    }
    // A run that crosses the limit puts no byte past it.
    {
        collected out;
        const px_sink sink = sink_of(out, sink_kind::runs);
        px_reader reader = px_reader_start(capacity);
        const std::string file = px_front() + "9 3 4\r\n" + std::string(200, 'y');
        EXPECT_FALSE(px_read_bytes(reader, bytes_of(file), file.size(), sink));
        // The run is cut, not dropped: 4 + 59 = 63 bytes reach the sink, and the 60th y, which
        // would be byte 64, does not.
        EXPECT_EQ(out.data, window(9, 3, 4, std::string(59, 'y')));
        EXPECT_EQ(px_read_end(reader, sink), 0U);
    }
    // The first window takes 4 + 56 = 60 bytes, so the 4 bytes that start a second one would bring
    // the data to 64.
    EXPECT_EQ(read_in_blocks(px_front() + "9 3 4\r\n" + std::string(56, 'x') + gs + "1 1 1\r\n",
                             100, capacity),
              "")
        << "a header past the limit";
    px_reader reader = px_reader_start(capacity);
    collected out;
    const px_sink sink{&out, collect};
    const std::string file = px_front() + reaches + "more";
    EXPECT_FALSE(px_read_bytes(reader, bytes_of(file), file.size(), sink));
    // A refusal sticks to the reader: even three bytes from the front of the file are turned down
    // afterwards, and the end reports 0.
    EXPECT_FALSE(px_read_bytes(reader, bytes_of(file), 3, sink)) << "later bytes are ignored";
    EXPECT_EQ(px_read_end(reader, sink), 0U);
}

TEST(PxFormat, NumbersByteByByte) {
    struct number_case {
        const char* bytes;
        std::vector<px_number_step> steps;
        std::uint16_t value;
    };
    using s = px_number_step;
    // Spaces and line ends before a number are skipped, while a tab or a letter there means no
    // number. Once digits have come, the first other byte ends the number. 70000 wraps in 16 bits:
    // 70000 - 65536 = 4464.
    const number_case cases[] = {
        {" \r\n40 ", {s::skipped, s::skipped, s::skipped, s::digit, s::digit, s::ended}, 40},
        {"\t", {s::none}, 0},
        {"a", {s::none}, 0},
        {"7\r", {s::digit, s::ended}, 7},
        {"70000x", {s::digit, s::digit, s::digit, s::digit, s::digit, s::ended}, 4464},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.bytes);
        px_number number{};
        std::vector<px_number_step> steps;
        for (const char* b = c.bytes; *b != 0; ++b)
            steps.push_back(px_number_byte(number, static_cast<std::uint8_t>(*b)));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(number.value, c.value);
    }
    // Just the low byte is kept: 300 - 256 = 44. For 512 that byte is 0, so the default given as
    // second argument, 10, takes its place.
    EXPECT_EQ(px_header_byte(300, 38), 44);
    EXPECT_EQ(px_header_byte(512, 10), 10);
    EXPECT_EQ(px_header_byte(255, 10), 255);
}

TEST(PxFormat, WriterPiecesMakeTheLayout) {
    std::vector<std::uint8_t> out(px_front_bytes);
    ASSERT_EQ(px_format_front(out.data()), px_front_bytes);
    EXPECT_EQ(std::string(out.begin(), out.end()), px_front());

    const std::pair<std::uint8_t, const char*> decimals[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {100, "100"}, {105, "105"}, {255, "255"}};
    for (const auto& [value, text] : decimals) {
        // Three digits are enough for the largest byte, 255. No NUL is relied on, so the returned
        // count marks the end of the text.
        std::uint8_t digits[3];
        const std::size_t n = px_format_decimal(value, digits);
        EXPECT_EQ(std::string(digits, digits + n), text);
    }

    // The \2 bytes are dropped but the letters after them stay as text, and each \1 becomes CR LF,
    // including the last one, right before GS.
    const std::string record = window(200, 21, 9, "\2Ubold\2N plain\1a\1") + nul;
    std::vector<std::uint8_t> note(px_note_bytes_most(record.size()));
    const std::size_t n = px_format_note(bytes_of(record), note.data());
    EXPECT_EQ(std::string(note.begin(), note.begin() + n),
              "200 21 9\r\nUboldN plain\r\na\r\n" + gs + "\r\n");
    // Three numbers of three digits give the longest header, so with no text the note is exactly
    // the header limit plus the end. The buffer from the longer record above is large enough to
    // reuse.
    const std::string widest = window(255, 255, 255, "") + nul;
    EXPECT_EQ(px_format_note(bytes_of(widest), note.data()),
              px_note_header_most + px_note_end_bytes);
}

// Notes written by the writer read back to the same windows.
TEST(PxFormat, WrittenNotesReadBack) {
    const std::string data =
        window(38, 10, 4, "a\1b") + window(1, 1, 1, "") + window(78, 21, 5, "x\1\1y\1") + nul;
    std::string file = px_front();
    // `p` stands on the NUL that starts a window, and the search from p + 1 finds the next one.
    // This works because no width, height or flags here is 0. The loop stops at the final NUL,
    // which starts no window.
    for (std::size_t p = 0; p + 1 < data.size();) {
        std::vector<std::uint8_t> note(px_note_bytes_most(data.size()));
        file.append(reinterpret_cast<const char*>(note.data()),
                    px_format_note(bytes_of(data) + p, note.data()));
        p = data.find('\0', p + 1);
    }
    EXPECT_EQ(read_in_blocks(file, 4, 71680), data);
}

} // namespace

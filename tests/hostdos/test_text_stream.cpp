#include "hostdos/text_stream.h"

#include "host_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

using namespace qv::hostdos;

namespace {

using namespace std::string_literals;

class text_stream_test : public host_tree_test {
  protected:
    // The stream is large; keep it off the stack.
    std::unique_ptr<text_stream> stream = std::make_unique<text_stream>();

    void SetUp() override {
        host_tree_test::SetUp();
        mount("C=@");
    }

    std::string read_text(std::string_view path) {
        std::string text;
        EXPECT_TRUE(text_open_read(*stream, path));
        for (int c; (c = text_getc(*stream)) >= 0;) text += static_cast<char>(c);
        EXPECT_EQ(text_getc(*stream), -1);
        EXPECT_TRUE(text_close(*stream));
        return text;
    }
};

TEST_F(text_stream_test, reading_translates_line_ends_and_stops_at_ctrl_z) {
    struct read_case {
        std::string bytes;
        std::string text;
    };
    const read_case cases[] = {
        {"A\r\nB\r\n", "A\nB\n"},
        {"A\rB", "A\rB"},
        {"A\r\r\nB", "A\r\nB"},
        {"A\n\rB\r", "A\n\rB\r"},
        {"AB\x1A"
         "CD\r\n",
         "AB"},
        {"\x1A", ""},
        {"A\r\x1A\r\n", "A\r"},
        {"\0\x01\xFF\x80\n"s, "\0\x01\xFF\x80\n"s},
        {"", ""},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        write_host("IN.TXT", c.bytes);
        EXPECT_EQ(read_text("C:\\IN.TXT"), c.text);
    }
}

TEST_F(text_stream_test, a_line_end_split_across_buffer_refills_is_one_line_feed) {
    std::string before(stream->buffer.size() - 1, 'x');
    write_host("IN.TXT", before + "\r\ny\r\n" + std::string(9000, 'z') + "\r");
    EXPECT_EQ(read_text("C:\\IN.TXT"), before + "\ny\n" + std::string(9000, 'z') + "\r");
}

TEST_F(text_stream_test, writing_turns_line_feeds_into_cr_lf) {
    ASSERT_TRUE(text_open_write(*stream, "c:\\out.txt"));
    EXPECT_TRUE(text_puts(*stream, "A\nB\r\n"));
    EXPECT_TRUE(text_putc(*stream, 0));
    EXPECT_TRUE(text_putc(*stream, 0xFF));
    EXPECT_TRUE(text_putc(*stream, 0x1A));
    EXPECT_TRUE(text_close(*stream));
    EXPECT_EQ(read_host("OUT.TXT"), "A\r\nB\r\r\n\0\xFF\x1A"s);
}

TEST_F(text_stream_test, long_text_survives_the_buffer) {
    std::string text;
    for (int line = 0; line < 3000; ++line) text += "line " + std::to_string(line) + "\n";
    ASSERT_TRUE(text_open_write(*stream, "C:\\LONG.TXT"));
    EXPECT_TRUE(text_puts(*stream, text));
    EXPECT_TRUE(text_close(*stream));
    EXPECT_EQ(read_host("LONG.TXT").size(), text.size() + 3000);
    EXPECT_EQ(read_text("C:\\LONG.TXT"), text);
}

TEST_F(text_stream_test, a_full_disk_is_reported_on_close) {
    mount("C=@,free=1");
    ASSERT_TRUE(text_open_write(*stream, "C:\\FULL.TXT"));
    // The bytes fit the buffer, so only the flush at the close finds the disk full.
    EXPECT_TRUE(text_puts(*stream, std::string(2000, 'x')));
    EXPECT_FALSE(text_close(*stream));
    EXPECT_EQ(read_host("FULL.TXT"), std::string(1024, 'x'));
}

TEST_F(text_stream_test, a_full_disk_is_reported_while_writing) {
    mount("C=@,free=10");
    ASSERT_TRUE(text_open_write(*stream, "C:\\FULL.TXT"));
    bool all_written = true;
    for (int i = 0; i < 2000 && all_written; ++i) all_written = text_puts(*stream, "0123456789");
    EXPECT_FALSE(all_written);
    EXPECT_FALSE(text_putc(*stream, 'x'));
    EXPECT_FALSE(text_close(*stream));
    EXPECT_EQ(read_host("FULL.TXT").size(), 10u * 1024u);
}

TEST_F(text_stream_test, streams_refuse_the_wrong_direction_and_missing_files) {
    EXPECT_FALSE(text_open_read(*stream, "C:\\MISSING.TXT"));
    EXPECT_EQ(text_getc(*stream), -1);
    EXPECT_FALSE(text_close(*stream));

    write_host("IN.TXT", "abc");
    ASSERT_TRUE(text_open_read(*stream, "C:\\IN.TXT"));
    EXPECT_FALSE(text_putc(*stream, 'x'));
    EXPECT_EQ(text_getc(*stream), 'a');
    EXPECT_TRUE(text_close(*stream));
    EXPECT_EQ(read_host("IN.TXT"), "abc");

    ASSERT_TRUE(text_open_write(*stream, "C:\\OUT.TXT"));
    EXPECT_EQ(text_getc(*stream), -1);
    EXPECT_TRUE(text_close(*stream));
}

// What a text-mode read of the bytes gives: the CR of each CR LF dropped, nothing from a Ctrl-Z on.
std::string text_of(const std::string& disk) {
    std::string text;
    for (std::size_t i = 0; i < disk.size() && disk[i] != '\x1a'; ++i) {
        if (disk[i] == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n') continue;
        text += disk[i];
    }
    return text;
}

// Files of a few blocks, dense with CR, LF and CR CR LF, with line ends, lone CRs and Ctrl-Z
// marks laid on the block edges; a Ctrl-Z now and then in between.
std::vector<std::string> block_edge_files() {
    const std::size_t block = text_block_bytes;
    std::vector<std::string> files;
    std::mt19937 random(7);
    const std::string pieces[] = {"\r\n", "\r", "\n", "\r\r\n", "\n\r", "ab", "\0\xff"s, "x"};
    for (int file = 0; file < 12; ++file) {
        std::string bytes;
        std::size_t size = 2 * block + static_cast<std::size_t>(random() % 5000);
        while (bytes.size() < size) bytes += pieces[random() % 8];
        const std::string edges[] = {"\r\n", "\r\r\n", "\rq", "\r\x1a", "\x1a"};
        std::string at_edge = edges[file % 5];
        for (std::size_t edge = block; edge < bytes.size(); edge += block) {
            bytes.replace(edge - 1, at_edge.size(), at_edge);
        }
        // File 5 ends in the CR of the CR LF laid on its first edge, file 6 in the first CR of the
        // CR CR LF on its second, file 7 at a Ctrl-Z before its first edge.
        if (file == 5) bytes.resize(block);
        if (file == 6) bytes.resize(2 * block);
        if (file == 7) bytes[block / 2] = '\x1a';
        files.push_back(bytes);
    }
    files.push_back(std::string(block - 1, 'y') + "\r");
    files.push_back(std::string(block - 1, 'y') + "\r\r");
    files.push_back(std::string(block - 1, 'y') + "\r\n");
    files.push_back(std::string(block, 'y') + "\r\n");
    files.push_back("\r");
    files.push_back("");
    return files;
}

TEST_F(text_stream_test, block_reads_give_what_character_reads_give) {
    std::mt19937 random(11);
    int index = 0;
    for (const std::string& bytes : block_edge_files()) {
        SCOPED_TRACE("file " + std::to_string(index++) + " of " + std::to_string(bytes.size()) +
                     " bytes");
        write_host("IN.TXT", bytes);
        std::string expected = text_of(bytes);
        for (bool mixed : {false, true}) {
            SCOPED_TRACE(mixed ? "blocks and characters mixed" : "blocks only");
            ASSERT_TRUE(text_open_read(*stream, "C:\\IN.TXT"));
            std::string text;
            for (;;) {
                if (mixed && random() % 3 == 0) {
                    int count = static_cast<int>(random() % 5);
                    int c = 0;
                    for (int i = 0; i < count && (c = text_getc(*stream)) >= 0; ++i) {
                        text += static_cast<char>(c);
                    }
                    if (c < 0) break;
                    continue;
                }
                std::span<const std::uint8_t> block = text_read(*stream);
                if (block.empty()) break;
                text.append(block.begin(), block.end());
            }
            EXPECT_TRUE(text_read(*stream).empty());
            EXPECT_EQ(text_getc(*stream), -1);
            EXPECT_TRUE(text_close(*stream));
            ASSERT_EQ(text.size(), expected.size());
            EXPECT_TRUE(text == expected);
        }
    }
}

// Unjoined blocks are the file's bytes up to its first Ctrl-Z, whatever edges its line ends lie
// across, and after a heading read a character at a time they go on where that stopped.
TEST_F(text_stream_test, unjoined_block_reads_give_the_bytes_up_to_the_end_mark) {
    int index = 0;
    for (const std::string& bytes : block_edge_files()) {
        SCOPED_TRACE("file " + std::to_string(index++) + " of " + std::to_string(bytes.size()) +
                     " bytes");
        write_host("IN.TXT", bytes);
        std::string expected = bytes.substr(0, bytes.find('\x1a'));
        for (bool heading : {false, true}) {
            SCOPED_TRACE(heading ? "after three characters" : "blocks only");
            ASSERT_TRUE(text_open_read(*stream, "C:\\IN.TXT"));
            std::string text;
            std::string skipped;
            for (int i = 0, c = 0; heading && i < 3 && (c = text_getc(*stream)) >= 0; ++i) {
                skipped += static_cast<char>(c);
            }
            for (auto block = text_read_unjoined(*stream); !block.empty();
                 block = text_read_unjoined(*stream)) {
                text.append(block.begin(), block.end());
            }
            EXPECT_TRUE(text_read_unjoined(*stream).empty());
            EXPECT_TRUE(text_close(*stream));
            // The characters read one at a time are the text of the bytes they took.
            ASSERT_LE(text.size(), expected.size());
            std::string taken = expected.substr(0, expected.size() - text.size());
            EXPECT_EQ(skipped, text_of(taken));
            EXPECT_TRUE(text == expected.substr(taken.size()));
        }
    }
}

TEST_F(text_stream_test, block_writes_give_what_character_writes_give) {
    std::mt19937 random(13);
    std::string text;
    while (text.size() < 3 * text_block_bytes) {
        text += std::string(random() % 200, static_cast<char>('a' + random() % 26));
        text += "\n\r\0\x1a"[random() % 4];
    }
    std::string expected;
    for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);

    ASSERT_TRUE(text_open_write(*stream, "C:\\OUT.TXT"));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t count = std::min<std::size_t>(random() % 70000, text.size() - at);
        if (count % 7 == 0 && count > 0) {
            EXPECT_TRUE(text_putc(*stream, static_cast<unsigned char>(text[at])));
            count = 1;
        } else {
            EXPECT_TRUE(text_write(
                *stream, {reinterpret_cast<const std::uint8_t*>(text.data()) + at, count}));
        }
        at += count;
    }
    EXPECT_TRUE(text_close(*stream));
    std::string written = read_host("OUT.TXT");
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// On a drive with limited space a block write fails where the same bytes written one by one
// fail: when the first block that no longer fits goes out.
TEST_F(text_stream_test, a_full_disk_stops_a_block_write_where_it_stops_characters) {
    const std::string text(16384, 'x');
    for (bool blocks : {true, false}) {
        SCOPED_TRACE(blocks ? "blocks" : "characters");
        std::filesystem::remove(root / "FULL.TXT");
        mount("C=@,free=10");
        ASSERT_TRUE(text_open_write(*stream, "C:\\FULL.TXT"));
        // Two blocks of 8 KB: the first goes out whole, the second waits in the buffer.
        if (blocks) {
            EXPECT_TRUE(
                text_write(*stream, {reinterpret_cast<const std::uint8_t*>(text.data()), 16384}));
        } else {
            EXPECT_TRUE(text_puts(*stream, text));
        }
        EXPECT_EQ(read_host("FULL.TXT").size(), 8192u);
        EXPECT_FALSE(blocks ? text_write(*stream, {reinterpret_cast<const std::uint8_t*>("y"), 1})
                            : text_putc(*stream, 'y'));
        EXPECT_FALSE(text_close(*stream));
        EXPECT_EQ(read_host("FULL.TXT").size(), 10u * 1024u);
    }
}

} // namespace

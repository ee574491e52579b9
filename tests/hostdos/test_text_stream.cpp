#include "hostdos/text_stream.h"

#include "host_tree.h"

#include <gtest/gtest.h>

#include <memory>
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

} // namespace

// The console's script input read in blocks: lines that cross a block's end, carriage returns at
// the cut, and input left unread given back to a file for whoever reads it next.
#include "console_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace qv::converter;

namespace {

// The cases below put line feeds at offsets block_bytes - 1 (65535) and block_bytes (65536), the
// two sides of an edge.
constexpr std::size_t block_bytes = 64 * 1024;

// A script in a file: larger than a pipe holds, and seekable.
struct script_file {
    std::FILE* file = std::tmpfile();
    explicit script_file(const std::string& bytes) {
        // The console reads the descriptor, not the stream: the flush brings the bytes to the file
        // and the rewind sets the shared offset back to 0.
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        std::rewind(file);
    }
    ~script_file() { std::fclose(file); }
    script_file(const script_file&) = delete;
    script_file& operator=(const script_file&) = delete;
    int fd() const { return fileno(file); }
};

TEST(BlockInput, LongLinesAreCutAsShortOnesAre) {
    struct line_case {
        const char* name;
        std::string script;
        std::size_t max_chars;
        std::string first;
        std::string second;
    };
    const line_case cases[] = {
        {"carriage return just past the cut dropped", "ABCDEFG\r\nxy\n", 7, "ABCDEFG", "xy"},
        {"carriage return further on", "ABCDEFGH\r\nxy\n", 7, "ABCDEFG", "xy"},
        {"carriage return inside the cut kept", "ABC\rDEFGH\nxy\n", 7, "ABC\rDEF", "xy"},
        {"line feed at a block's last byte", std::string(block_bytes - 1, 'a') + "\nxy\n", 79,
         std::string(79, 'a'), "xy"},
        {"line feed at the next block's first byte", std::string(block_bytes, 'a') + "\nxy\n", 79,
         std::string(79, 'a'), "xy"},
        {"line over several blocks", std::string(5 * block_bytes + 17, 'b') + "\r\nxy\n", 7,
         "bbbbbbb", "xy"},
        {"line over several blocks up to the end", std::string(3 * block_bytes, 'c'), 7, "ccccccc",
         ""},
        {"next line in the following block",
         std::string(10, 'd') + "\n" + std::string(block_bytes, 'e') + "\n", 7, "ddddddd",
         "eeeeeee"},
    };
    // The first read must drop its line up to and including the line feed, however many blocks
    // that takes, or the second would start inside it; the echo shows just the characters
    // returned.
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        console_capture capture;
        script_file script(c.script);
        // Set after the capture is made, since its constructor points in_fd at its own pipe.
        console.in_fd = script.fd();
        EXPECT_EQ(read_line(c.max_chars), c.first);
        EXPECT_EQ(read_line(c.max_chars), c.second);
        EXPECT_EQ(capture.text(), c.first + c.second);
    }
}

TEST(BlockInput, UnreadInputGoesBackToAFile) {
    console_capture capture;
    script_file script("x\nC:\\IR\nY and what the next program reads");
    console.in_fd = script.fd();
    // The pause takes x, the next read the line feed after it, then come a whole line and the key
    // Y.
    run_pause();
    EXPECT_EQ(read_line(79), "");
    EXPECT_EQ(read_line(79), "C:\\IR");
    EXPECT_EQ(read_key_echo(), 'Y');
    // The console has read ahead past Y; this puts the file offset back to the byte after it,
    // where the plain read() below starts.
    console_finish_input();
    char rest[64] = {};
    ssize_t count = read(script.fd(), rest, sizeof rest);
    EXPECT_EQ(std::string(rest, count > 0 ? static_cast<std::size_t>(count) : 0),
              " and what the next program reads");
}

} // namespace

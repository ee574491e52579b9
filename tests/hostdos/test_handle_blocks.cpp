// What a handle reads ahead and writes behind changes nothing the program sees: a read after a
// write, a seek, a size, a sync, a close, a rename, a second handle on the same file and a full
// drive all find the bytes written so far, and a write the host refuses fails the call that
// sends it and every later one, never a rename of a file not written whole.
#include "host_tree.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

// Larger than a handle's block, so that writes and reads of it go around the block too.
constexpr std::size_t beyond_a_block = 300 * 1024 + 7;

std::string pattern(std::size_t count, std::size_t seed) {
    std::string text(count, '\0');
    for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char>((i * 7 + seed) % 251);
    return text;
}

long write_text(int handle, const std::string& text) {
    return dos_write(handle, bytes_of(text));
}

std::string read_count(int handle, std::size_t count, long* got = nullptr) {
    std::string text(count, '\0');
    const long n = dos_read(handle, {reinterpret_cast<std::uint8_t*>(text.data()), count});
    if (got != nullptr) *got = n;
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

using handle_block_test = host_tree_test;

// One handle written, read and moved in steps of every size, against a plain model of the
// file: every count, every byte read and every position agree, and the host file ends as the
// model does.
TEST_F(handle_block_test, reads_seeks_and_sizes_follow_every_write_on_the_handle) {
    mount("C=@");
    struct step {
        const char* what;
        char op; // 'w' write at the position, 'r' read, 's' seek from the start, 'e' seek from
                 // the end, 'c' seek from the position
        long amount;
    };
    const step steps[] = {
        {"small writes", 'w', 10},
        {"more small writes", 'w', 4745},
        {"the size after buffered writes", 'e', 0},
        {"back to the start", 's', 0},
        {"read what was written behind", 'r', 4755},
        {"a read at the end", 'r', 100},
        {"a write past a block", 'w', static_cast<long>(beyond_a_block)},
        {"back into the middle", 's', 3000},
        {"overwrite across the old end", 'w', 5000},
        {"read on from there", 'r', 200000},
        {"a step back", 'c', -150000},
        {"a read inside what was read ahead", 'r', 1},
        {"a write inside it", 'w', 3},
        {"a read right after the write", 'r', 64},
        {"past the end", 'e', 5000},
        {"a gap then a write", 'w', 17},
        {"the size with the gap", 'e', 0},
        {"to the start", 's', 0},
        {"read it all", 'r', static_cast<long>(2 * beyond_a_block)},
        {"one byte before the end", 'e', -1},
        {"the last byte", 'r', 10},
    };
    int handle = dos_create("C:\\DATA.BIN");
    ASSERT_GE(handle, 5);
    std::string model;
    std::size_t position = 0;
    std::size_t seed = 0;
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        switch (s.op) {
        case 'w': {
            const std::string text = pattern(static_cast<std::size_t>(s.amount), ++seed);
            ASSERT_EQ(write_text(handle, text), s.amount);
            if (model.size() < position + text.size()) model.resize(position + text.size(), '\0');
            model.replace(position, text.size(), text);
            position += text.size();
            break;
        }
        case 'r': {
            const std::string expected =
                position < model.size() ? model.substr(position, static_cast<std::size_t>(s.amount))
                                        : std::string();
            long got = 0;
            const std::string text = read_count(handle, static_cast<std::size_t>(s.amount), &got);
            ASSERT_EQ(got, static_cast<long>(expected.size()));
            EXPECT_TRUE(text == expected) << "the bytes read differ";
            position += expected.size();
            break;
        }
        default: {
            const int whence = s.op == 's' ? 0 : s.op == 'c' ? 1 : 2;
            const long base = s.op == 's'   ? 0
                              : s.op == 'c' ? static_cast<long>(position)
                                            : static_cast<long>(model.size());
            ASSERT_EQ(dos_seek(handle, s.amount, whence), base + s.amount);
            position = static_cast<std::size_t>(base + s.amount);
            if (s.op == 'e') {
                EXPECT_EQ(fs::file_size(root / "DATA.BIN"), model.size())
                    << "a size query finds every byte written on the host";
            }
        }
        }
    }
    ASSERT_EQ(dos_close(handle), 0);
    EXPECT_TRUE(read_host("DATA.BIN") == model) << "the host file differs";
}

// Bytes held back reach the host before a sync, a close and every change by name: a replace
// with the handle still open puts the whole file in the target's place.
TEST_F(handle_block_test, a_sync_a_close_and_a_replace_find_every_byte_on_the_host) {
    mount("C=@");
    const std::string text = pattern(1000, 3);
    int synced = dos_create("C:\\SYNCED");
    ASSERT_EQ(write_text(synced, text), 1000);
    ASSERT_EQ(dos_flush(synced), 0);
    EXPECT_EQ(read_host("SYNCED"), text) << "after the sync, before the close";
    ASSERT_EQ(dos_close(synced), 0);

    int closed = dos_create("C:\\CLOSED");
    ASSERT_EQ(write_text(closed, text), 1000);
    ASSERT_EQ(dos_close(closed), 0);
    EXPECT_EQ(read_host("CLOSED"), text);

    write_host("TARGET", "the old target");
    int hold = dos_create_work("C:\\HOLD$$$$");
    ASSERT_EQ(write_text(hold, text), 1000);
    ASSERT_EQ(dos_replace("C:\\HOLD$$$$", "C:\\TARGET"), 0);
    EXPECT_EQ(read_host("TARGET"), text) << "the replace with the hold file still open";
    EXPECT_EQ(dos_close(hold), 0);

    int renamed = dos_create("C:\\BEFORE");
    ASSERT_EQ(write_text(renamed, text), 1000);
    ASSERT_EQ(dos_rename("C:\\BEFORE", "C:\\AFTER"), 0);
    EXPECT_EQ(read_host("AFTER"), text);
    EXPECT_EQ(dos_close(renamed), 0);
    EXPECT_EQ(read_host("AFTER"), text);
}

// Two handles on one file see each other's bytes at once, whichever wrote them and whether the
// other had read ahead or held bytes back; a create that truncates the file cuts what another
// handle held back too.
TEST_F(handle_block_test, two_handles_on_one_file_see_each_others_bytes_at_once) {
    mount("C=@");
    int first = dos_create("C:\\SHARED");
    ASSERT_EQ(write_text(first, "hello, world"), 12);
    int second = dos_open("C:\\shared", dos_open_mode::read_write);
    ASSERT_GE(second, 5);
    EXPECT_EQ(read_count(second, 100), "hello, world") << "held back by the first";
    ASSERT_EQ(dos_seek(second, 0, 0), 0);
    ASSERT_EQ(write_text(second, "J"), 1);
    ASSERT_EQ(dos_seek(first, 0, 0), 0);
    EXPECT_EQ(read_count(first, 5), "Jello");
    ASSERT_EQ(dos_seek(second, 1, 0), 1);
    ASSERT_EQ(write_text(second, "E"), 1);
    EXPECT_EQ(read_count(first, 3), ", w") << "the first read on where it stood";
    ASSERT_EQ(dos_seek(first, 0, 0), 0);
    EXPECT_EQ(read_count(first, 12), "JEllo, world");
    ASSERT_EQ(write_text(first, "!"), 1);
    EXPECT_EQ(dos_seek(second, 0, 2), 13);
    ASSERT_EQ(dos_seek(second, -1, 2), 12);
    EXPECT_EQ(read_count(second, 5), "!");
    EXPECT_EQ(dos_close(first), 0);
    EXPECT_EQ(dos_close(second), 0);
    EXPECT_EQ(read_host("SHARED"), "JEllo, world!");

    // A create truncates what another handle wrote before it, held back or not.
    int writer = dos_create("C:\\CUT");
    ASSERT_EQ(write_text(writer, "written before the create"), 25);
    int cutter = dos_create("C:\\CUT");
    ASSERT_GE(cutter, 5);
    EXPECT_EQ(read_host("CUT"), "");
    ASSERT_EQ(write_text(cutter, "new"), 3);
    EXPECT_EQ(dos_close(cutter), 0);
    EXPECT_EQ(dos_close(writer), 0);
    EXPECT_EQ(read_host("CUT"), "new");
}

// A full ",free=K" drive: each write comes back short where the room ends, the host holds
// exactly what the count took, and the handle reads back what it wrote.
TEST_F(handle_block_test, a_full_drive_cuts_the_write_that_reaches_its_end) {
    mount("C=@,free=2");
    int handle = dos_create("C:\\FULL");
    const std::string chunk = pattern(300, 5);
    std::string written;
    for (int i = 0; i < 6; ++i) written += chunk;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(write_text(handle, chunk), 300);
        EXPECT_EQ(fs::file_size(root / "FULL"), 300u * static_cast<unsigned>(i + 1));
    }
    EXPECT_EQ(write_text(handle, chunk), 248) << "2048 bytes of room";
    written += chunk.substr(0, 248);
    EXPECT_EQ(write_text(handle, chunk), 0);
    EXPECT_EQ(drives.drives[2].free_bytes, 0u);
    ASSERT_EQ(dos_seek(handle, 0, 0), 0);
    EXPECT_TRUE(read_count(handle, 4096) == written);
    EXPECT_EQ(dos_close(handle), 0);
    EXPECT_TRUE(read_host("FULL") == written);
}

// The host's file size limit as a host that refuses writes: SIGXFSZ ignored, so that a write
// past it fails with EFBIG.
struct file_size_limit {
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
};

// Bytes the host refuses fail the call that sends them to it (a write that no longer fits the
// block, a seek, a sync, the close), and every later write, sync and close of the handle: a
// hold file that was not written whole is never synced as if it were.
TEST_F(handle_block_test, a_write_the_host_refuses_fails_the_call_that_sends_it) {
    mount("C=@");
    constexpr rlim_t limit_bytes = 4096;
    struct refusal_case {
        const char* what;
        std::size_t small_writes; // of 1,000 bytes each, held back
        char sender;              // 'w' a large write, 's' a seek, 'f' the sync, 'c' the close
    };
    const refusal_case cases[] = {
        {"a write that sends the block", 10, 'w'},
        {"a seek", 10, 's'},
        {"the sync", 10, 'f'},
        {"the close", 10, 'c'},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        dos_files_reset();
        fs::remove(root / "HOLD$$$$");
        int handle = dos_create_work("C:\\HOLD$$$$");
        ASSERT_GE(handle, 5);
        const file_size_limit limit(limit_bytes);
        const std::string chunk = pattern(1000, 9);
        for (std::size_t i = 0; i < c.small_writes; ++i)
            ASSERT_EQ(write_text(handle, chunk), 1000) << "held back, not yet refused";
        switch (c.sender) {
        case 'w': EXPECT_EQ(write_text(handle, pattern(beyond_a_block, 1)), -1); break;
        case 's': EXPECT_EQ(dos_seek(handle, 0, 0), -1); break;
        case 'f': EXPECT_EQ(dos_flush(handle), -1); break;
        default: EXPECT_EQ(dos_close(handle), -1); continue;
        }
        EXPECT_EQ(write_text(handle, "x"), -1) << "a later write";
        EXPECT_EQ(dos_flush(handle), -1) << "the sync after it";
        EXPECT_EQ(dos_close(handle), -1) << "the close after it";
        EXPECT_LE(fs::file_size(root / "HOLD$$$$"), limit_bytes);
    }
}

} // namespace

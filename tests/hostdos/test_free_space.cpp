// The free-space count of a ",free=K" drive stays exact: what a write adds to a file is taken
// from it, and a write that adds nothing takes nothing, wherever the file position lies.
#include "host_tree.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t drive_c = 2;
constexpr std::uint64_t drive_bytes = 1024; // free=1

long write_bytes(int handle, std::size_t count, char byte) {
    std::string text(count, byte);
    return dos_write(handle, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

using free_space_test = host_tree_test;

TEST_F(free_space_test, a_write_takes_exactly_what_the_file_grows_by) {
    struct write_case {
        const char* what;
        std::size_t other_size; // another file's bytes on the drive
        std::size_t file_size;  // the file's bytes before the write
        long seek_to;
        std::size_t count;
        long written;
        std::uint64_t free_after;
        std::uint64_t size_after;
    };
    const write_case cases[] = {
        {"past the end of an empty file beyond the room", 0, 0, 4096, 1, 0, 1024, 0},
        {"at the very end of the room", 0, 0, 1024, 1, 0, 1024, 0},
        {"past the end with no room left", 1000, 24, 100, 1, 0, 0, 24},
        {"the last byte of the room", 0, 0, 1023, 5, 1, 0, 1024},
        {"the gap of a seek takes room", 0, 600, 1000, 100, 24, 0, 1024},
        {"a gap within the room", 0, 100, 200, 50, 50, 774, 250},
        {"overwriting needs no room", 1000, 24, 0, 24, 24, 0, 24},
        {"partly over the old bytes, partly new", 0, 100, 50, 2000, 974, 0, 1024},
        {"at the end", 500, 100, 100, 100, 100, 324, 200},
        {"nothing to write", 0, 10, 5000, 0, 0, 1014, 10},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.what);
        dos_files_reset();
        fs::remove(root / "OTHER");
        fs::remove(root / "FILE");
        mount("C=@,free=1");
        int other = dos_create("C:\\OTHER");
        ASSERT_EQ(write_bytes(other, c.other_size, 'o'), static_cast<long>(c.other_size));
        int file = dos_create("C:\\FILE");
        ASSERT_EQ(write_bytes(file, c.file_size, 'f'), static_cast<long>(c.file_size));
        ASSERT_EQ(drives.drives[drive_c].free_bytes, drive_bytes - c.other_size - c.file_size);

        ASSERT_EQ(dos_seek(file, c.seek_to, 0), c.seek_to);
        EXPECT_EQ(write_bytes(file, c.count, 'w'), c.written);
        EXPECT_EQ(drives.drives[drive_c].free_bytes, c.free_after);
        EXPECT_EQ(fs::file_size(root / "FILE"), c.size_after);

        // What is left is exactly what a large write at the end still gets.
        ASSERT_GE(dos_seek(file, 0, 2), 0);
        EXPECT_EQ(write_bytes(file, 10 * 1024 * 1024, 'x'), static_cast<long>(c.free_after));
        EXPECT_EQ(drives.drives[drive_c].free_bytes, 0u);
        EXPECT_EQ(fs::file_size(root / "OTHER") + fs::file_size(root / "FILE"), drive_bytes);
    }
}

TEST_F(free_space_test, a_refused_write_past_the_end_leaves_a_full_drive_full) {
    mount("C=@,free=1");
    int file = dos_create("C:\\FILE");
    ASSERT_EQ(dos_seek(file, 4096, 0), 4096);
    EXPECT_EQ(write_bytes(file, 1, 'a'), 0);
    int big = dos_create("C:\\BIG");
    EXPECT_EQ(write_bytes(big, 10 * 1024 * 1024, 'b'), 1024);
    EXPECT_EQ(write_bytes(big, 1, 'b'), 0);
    EXPECT_EQ(write_bytes(file, 1, 'a'), 0);
    EXPECT_EQ(drives.drives[drive_c].free_bytes, 0u);
    EXPECT_EQ(fs::file_size(root / "BIG"), 1024u);
    EXPECT_EQ(fs::file_size(root / "FILE"), 0u);
}

// A handle keeps its file's size itself; when another handle reaches the same file (the same
// name, a twin, a hard link, or a create that truncates it) and changes it, the count still
// follows the size the file really has.
TEST_F(free_space_test, two_handles_on_one_file_keep_the_count_exact) {
    struct shared_case {
        const char* what;
        const char* second_path;
        bool create_second; // the second handle truncates the file
        std::size_t second_seek;
        std::size_t second_count;
        std::size_t first_count; // then written through the first handle, at its position 300
        std::uint64_t free_after;
        std::uint64_t size_after;
    };
    const shared_case cases[] = {
        {"the second makes the file longer", "C:\\FILE", false, 300, 200, 100, 524, 500},
        {"the second overwrites only", "C:\\FILE", false, 0, 200, 100, 624, 400},
        {"a twin's name", "C:\\file", false, 300, 100, 50, 624, 400},
        {"a hard link", "C:\\LINK", false, 300, 400, 10, 324, 700},
        {"the second truncates it", "C:\\FILE", true, 0, 0, 100, 624, 400},
        {"the second truncates and writes", "C:\\FILE", true, 0, 50, 100, 624, 400},
    };
    for (const shared_case& c : cases) {
        SCOPED_TRACE(c.what);
        dos_files_reset();
        fs::remove(root / "FILE");
        fs::remove(root / "LINK");
        mount("C=@,free=1");
        int first = dos_create("C:\\FILE");
        ASSERT_EQ(write_bytes(first, 300, 'f'), 300);
        fs::create_hard_link(root / "FILE", root / "LINK");
        int second = c.create_second ? dos_create(c.second_path)
                                     : dos_open(c.second_path, dos_open_mode::read_write);
        ASSERT_GE(second, 5);
        ASSERT_EQ(dos_seek(second, static_cast<long>(c.second_seek), 0),
                  static_cast<long>(c.second_seek));
        ASSERT_EQ(write_bytes(second, c.second_count, 's'), static_cast<long>(c.second_count));
        EXPECT_EQ(write_bytes(first, c.first_count, 'w'), static_cast<long>(c.first_count));
        EXPECT_EQ(drives.drives[drive_c].free_bytes, c.free_after);
        EXPECT_EQ(fs::file_size(root / "FILE"), c.size_after);

        // The second handle closed, the first still writes by the real size.
        ASSERT_EQ(dos_close(second), 0);
        ASSERT_GE(dos_seek(first, 0, 2), 0);
        EXPECT_EQ(write_bytes(first, 10 * 1024 * 1024, 'x'), static_cast<long>(c.free_after));
        EXPECT_EQ(drives.drives[drive_c].free_bytes, 0u);
        EXPECT_EQ(fs::file_size(root / "FILE"), drive_bytes);
    }
}

// The position a handle keeps follows reads, writes and seeks: what a write past the end takes
// is measured from there.
TEST_F(free_space_test, the_kept_position_follows_reads_and_seeks) {
    mount("C=@,free=1");
    int file = dos_create("C:\\FILE");
    ASSERT_EQ(write_bytes(file, 500, 'a'), 500);
    ASSERT_EQ(dos_seek(file, 100, 0), 100);
    std::string chunk(150, '\0');
    EXPECT_EQ(dos_read(file, {reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size()}), 150);
    // At 250 now: 300 bytes reach 550, 50 beyond the end.
    EXPECT_EQ(write_bytes(file, 300, 'b'), 300);
    EXPECT_EQ(drives.drives[drive_c].free_bytes, drive_bytes - 550);
    ASSERT_EQ(dos_seek(file, -50, 1), 500);
    EXPECT_EQ(write_bytes(file, 100, 'c'), 100);
    EXPECT_EQ(drives.drives[drive_c].free_bytes, drive_bytes - 600);
    EXPECT_EQ(fs::file_size(root / "FILE"), 600u);
    // Reading to the end and on leaves the position at the end.
    std::string rest(1000, '\0');
    ASSERT_EQ(dos_seek(file, 0, 0), 0);
    EXPECT_EQ(dos_read(file, {reinterpret_cast<std::uint8_t*>(rest.data()), rest.size()}), 600);
    EXPECT_EQ(write_bytes(file, 10, 'd'), 10);
    EXPECT_EQ(fs::file_size(root / "FILE"), 610u);
    EXPECT_EQ(drives.drives[drive_c].free_bytes, drive_bytes - 610);
}

} // namespace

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

} // namespace

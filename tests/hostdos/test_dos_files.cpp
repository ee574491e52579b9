/*
 * Drives the DOS file, directory and search calls of hostdos against a temporary host directory,
 * and checks the results both through DOS and on the host itself. The fixture mounts that
 * directory as one or more drives, normally before the first DOS call of a test. Handles, the
 * current drive and directories, and the read call put in by a test are state shared behind the
 * calls, and dos_files_reset closes open handles and puts the ordinary read back. The second
 * fixture adds a fixed tree of files for the search tests.
 */
#include "hostdos/dos_files.h"

#include "host_tree.h"
#include "hostdos/drives.h"
#include "read_fault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

// Drive numbers count from 0 in the current-drive calls, so C is 2. dos_get_current_dir counts
// from 1 instead, with C as 3 and 0 for the current drive.
constexpr int drive_c = 2;

long write_text(int handle, std::string_view text) {
    return dos_write(handle, bytes_of(text));
}

// Reads from the handle's present position, not from the start. A failed read (-1) ends the loop
// just like the end of the file (0), so an error shows up as missing text.
std::string read_all(int handle) {
    std::string text;
    std::array<std::uint8_t, 100> chunk{};
    long got = 0;
    while ((got = dos_read(handle, chunk)) > 0) text.append(chunk.begin(), chunk.begin() + got);
    return text;
}

using dos_files_test = host_tree_test;

TEST_F(dos_files_test, handles_write_seek_and_read) {
    mount("C=@");
    int handle = dos_create("C:\\DATA.BIN");
    // Handles 0 to 4 are the standard devices of DOS, so files start at 5.
    ASSERT_GE(handle, 5);
    EXPECT_EQ(write_text(handle, "hello, world"), 12);
    EXPECT_EQ(dos_seek(handle, 7, 0), 7);
    EXPECT_EQ(read_all(handle), "world");
    // The origin is 0 for the start, 1 for the present position and 2 for the end. The file has 12
    // bytes, so -5 from the end is 7, and -2 from there is 5.
    EXPECT_EQ(dos_seek(handle, -5, 2), 7);
    EXPECT_EQ(dos_seek(handle, -2, 1), 5);
    // A position before the start and an unknown origin both fail.
    EXPECT_EQ(dos_seek(handle, -1, 0), -1);
    EXPECT_EQ(dos_seek(handle, 0, 3), -1);
    EXPECT_EQ(dos_flush(handle), 0);
    EXPECT_EQ(dos_close(handle), 0);
    EXPECT_EQ(dos_close(handle), -1);
    EXPECT_EQ(read_host("DATA.BIN"), "hello, world");

    int reader = dos_open("c:\\data.bin", dos_open_mode::read);
    ASSERT_GE(reader, 5);
    EXPECT_EQ(write_text(reader, "x"), -1);
    EXPECT_EQ(read_all(reader), "hello, world");
    dos_close(reader);

    int writer = dos_open("C:\\DATA.BIN", dos_open_mode::write);
    ASSERT_GE(writer, 5);
    std::array<std::uint8_t, 4> buffer{};
    // A handle opened for writing refuses reads, just as the reader above refuses writes.
    EXPECT_EQ(dos_read(writer, buffer), -1);
    EXPECT_EQ(write_text(writer, "HELLO"), 5);
    dos_close(writer);
    // Opening for writing keeps the rest of the file, as DOS does.
    EXPECT_EQ(read_host("DATA.BIN"), "HELLO, world");

    // The standard handles 0 and 4 are no files here, and 99 lies outside the table; all of them
    // fail with -1.
    EXPECT_EQ(dos_read(0, buffer), -1);
    EXPECT_EQ(dos_write(4, bytes_of("x")), -1);
    EXPECT_EQ(dos_flush(99), -1);
}

// A long file written in the program's small pieces, with runs broken by seeks back and past
// the end, holds every byte where it was written, before and after the sync; each run that
// reaches the host's write-out size is sent on to the disk while the writing goes on.
TEST_F(dos_files_test, a_long_file_written_in_pieces_holds_every_byte) {
    mount("C=@");
    const int handle = dos_create("C:\\LONG.BIN");
    ASSERT_GE(handle, 5);
    constexpr std::size_t piece = 4745; // what the copy's buffer holds
    constexpr std::size_t length = 20 * 1024 * 1024 + 1234;
    std::string expected(length, '\0');
    // i * 7 alone repeats every 256 bytes, so the page number i / 4096 is added: a piece that
    // landed a page away from its place would then differ from what is expected.
    for (std::size_t i = 0; i < length; ++i)
        expected[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    // Seeks once and then relies on the writes to move the position on. The last piece is
    // shortened to stop at `to`. A failed ASSERT leaves just this lambda, not the test.
    auto write_range = [&](std::size_t from, std::size_t to) {
        ASSERT_EQ(dos_seek(handle, static_cast<long>(from), 0), static_cast<long>(from));
        for (std::size_t at = from; at < to; at += piece) {
            const std::size_t n = std::min(piece, to - at);
            ASSERT_EQ(write_text(handle, std::string_view(expected).substr(at, n)),
                      static_cast<long>(n));
        }
    };
    // The second half first, then the first, then a stretch in the middle again.
    write_range(length / 2, length);
    // Fills the hole that writing the second half first left at the start of the file.
    write_range(0, length / 2);
    // The stretch starts off any block boundary and crosses the middle, about 617 bytes past 10
    // MiB, so it overwrites parts of both earlier runs.
    write_range(9 * 1024 * 1024 + 17, 11 * 1024 * 1024);
    EXPECT_EQ(dos_flush(handle), 0);
    EXPECT_EQ(dos_close(handle), 0);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 20 MiB strings on a mismatch.
    EXPECT_TRUE(read_host("LONG.BIN") == expected);
}

// The read seam: every read of a handle goes through the call a test puts in, and the reset
// puts read(2) back.
int seam_calls = 0;
ssize_t counting_read(int fd, void* buffer, std::size_t count) {
    ++seam_calls;
    return ::read(fd, buffer, count);
}

TEST_F(dos_files_test, reads_go_through_the_read_call_a_test_puts_in_until_reset) {
    mount("C=@");
    write_host("DATA.BIN", "0123456789");
    // The counter is a global, so it is cleared before the counting call goes in.
    seam_calls = 0;
    dos_set_host_read(counting_read);
    const int handle = dos_open("C:\\DATA.BIN", dos_open_mode::read);
    ASSERT_GE(handle, 5);
    EXPECT_EQ(read_all(handle), "0123456789");
    EXPECT_GE(seam_calls, 2) << "the bytes and the end both asked through the seam";
    dos_close(handle);
    dos_files_reset();
    // The count is taken after the reset, so the reads that follow must leave it unchanged.
    const int calls = seam_calls;
    const int after = dos_open("C:\\DATA.BIN", dos_open_mode::read);
    EXPECT_EQ(read_all(after), "0123456789");
    EXPECT_EQ(seam_calls, calls) << "the reset put read(2) back";
    dos_close(after);
}

// A host that gives less than asked before a file's end (as FUSE or a network file system may):
// a DOS read still gets every byte it asked for that the file holds, so a copy is never cut
// short.
ssize_t short_read(int fd, void* buffer, std::size_t count) {
    // Gives at most 1000 bytes, so one DOS read of 4745 bytes needs five host reads: four of 1000
    // and one of 745.
    return ::read(fd, buffer, std::min<std::size_t>(count, 1000));
}

TEST_F(dos_files_test, a_host_that_reads_short_before_the_end_still_fills_every_dos_read) {
    mount("C=@");
    std::string bytes(20000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    write_host("DATA.BIN", bytes);
    dos_set_host_read(short_read);
    const int handle = dos_open("C:\\DATA.BIN", dos_open_mode::read);
    ASSERT_GE(handle, 5);
    std::vector<std::uint8_t> buffer(4745);
    std::string back;
    for (long got; (got = dos_read(handle, buffer)) > 0;) {
        back.append(buffer.begin(), buffer.begin() + got);
        // 20000 bytes are four full reads (18980) and a last one of 1020. The full size is
        // demanded while bytes remain, so the last read may be short.
        if (back.size() < bytes.size()) {
            EXPECT_EQ(got, 4745) << "at " << back.size();
        }
    }
    EXPECT_TRUE(back == bytes) << back.size() << " bytes of " << bytes.size();
    dos_close(handle);
    dos_set_host_read(nullptr);
}

// The tests' bad sector: reads of the file named, by any spelling and any handle, fail once they
// would reach the bad byte, moving nothing; other files and the reset are untouched.
TEST_F(dos_files_test, a_read_fault_set_for_tests_strikes_only_its_file_until_reset) {
    mount("C=@");
    write_host("DATA.BIN", "0123456789");
    write_host("OTHER.BIN", "0123456789");
    // Opened before the fault is set and left at position 0, to show later that the fault belongs
    // to the file and not to the handle.
    const int before = dos_open("C:\\DATA.BIN", dos_open_mode::read);
    qv::test::fail_dos_reads("c:\\data.bin", 6);
    const int faulty = dos_open("C:\\DATA.BIN", dos_open_mode::read);
    const int other = dos_open("C:\\OTHER.BIN", dos_open_mode::read);
    ASSERT_GE(faulty, 5);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(dos_read(faulty, buffer), 4) << "bytes 0-3 lie before the fault";
    EXPECT_EQ(dos_read(faulty, buffer), -1) << "bytes 4-7 reach byte 6";
    EXPECT_EQ(dos_seek(faulty, 0, 1), 4) << "the failed read moved nothing";
    std::array<std::uint8_t, 2> pair{};
    // Position 4 was kept, so these two bytes are 4 and 5, just before the fault. The next pair
    // would be 6 and 7 and fails.
    EXPECT_EQ(dos_read(faulty, pair), 2);
    EXPECT_EQ(dos_read(faulty, pair), -1);
    EXPECT_EQ(read_all(other), "0123456789");
    // Seven bytes from position 0 are bytes 0 to 6, the smallest read from the start that touches
    // the bad byte.
    std::array<std::uint8_t, 7> seven{};
    EXPECT_EQ(dos_read(before, seven), -1) << "a handle opened before reads the same disk";
    // The reset also closes the three handles still open, so they need no dos_close.
    dos_files_reset();
    const int after = dos_open("C:\\DATA.BIN", dos_open_mode::read);
    EXPECT_EQ(read_all(after), "0123456789") << "the reset cleared the fault";
    dos_close(after);
}

// A DOS file holds at most 2^32 - 1 bytes. A longer host file (sparse here) opens, but no handle
// reads it, finds its size, seeks in it or writes to it: it is never taken for the file its
// size less 4 GiB would be. A file of the largest size reads and seeks to its end.
TEST_F(dos_files_test, a_file_longer_than_dos_can_hold_is_neither_read_nor_sized) {
    mount("C=@");
    constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;
    struct case_row {
        const char* name;
        std::uint64_t size_bytes;
        bool usable;
    };
    // The sizes lie around the limit. Kept in 32 bits, 4 GiB would look like 0 and 4 GiB + 398
    // like 398, a believable small file.
    for (const case_row& c :
         {case_row{"LARGEST.BIN", four_gib - 1, true}, case_row{"FOUR.BIN", four_gib, false},
          case_row{"GLOBAL.GA", four_gib + 398, false}}) {
        SCOPED_TRACE(c.name);
        write_host(c.name, "head");
        // Growing the file this way writes no data, so on a host with sparse files the 4 GiB take
        // almost no disk space.
        fs::resize_file(root / c.name, c.size_bytes);
        const std::string path = std::string("C:\\") + c.name;
        for (dos_open_mode mode : {dos_open_mode::read, dos_open_mode::read_write}) {
            const int handle = dos_open(path, mode);
            ASSERT_GE(handle, 5) << "the file is there and opens";
            std::array<std::uint8_t, 4> buffer{};
            if (c.usable) {
                EXPECT_EQ(dos_read(handle, buffer), 4);
                // The position is 2^32 - 1, so the result needs a `long` of more than 32 bits to
                // stay distinct from -1.
                EXPECT_EQ(dos_seek(handle, 0, 2), static_cast<long>(c.size_bytes));
                EXPECT_EQ(dos_seek(handle, 0, 0), 0);
            } else {
                EXPECT_EQ(dos_read(handle, buffer), -1);
                EXPECT_EQ(dos_seek(handle, 0, 2), -1) << "its size is no DOS size";
                EXPECT_EQ(dos_seek(handle, 0, 0), -1);
                // Checked just for read_write, because a handle opened for reading refuses the
                // write whatever the size is.
                if (mode == dos_open_mode::read_write) {
                    EXPECT_EQ(write_text(handle, "x"), -1);
                }
            }
            dos_close(handle);
        }
        EXPECT_EQ(fs::file_size(root / c.name), c.size_bytes) << "nothing cut";
        fs::remove(root / c.name);
    }
}

// Positions stay within 32 bits: a seek beyond the largest DOS file fails and moves nothing, a
// write stops short where the file would outgrow it, and a file that grows past it while open
// is refused from then on.
TEST_F(dos_files_test, positions_and_writes_stay_within_the_largest_dos_file) {
    mount("C=@");
    constexpr long largest = 0xFFFFFFFFL;
    const int handle = dos_create("C:\\GROW.BIN");
    ASSERT_GE(handle, 5);
    EXPECT_EQ(dos_seek(handle, largest + 1, 0), -1);
    EXPECT_EQ(dos_seek(handle, 0, 1), 0) << "the failed seek moved nothing";
    EXPECT_EQ(dos_seek(handle, largest - 2, 0), largest - 2);
    // Two bytes are left below the limit, so "ab" is stored and "cd" is not. The short count, not
    // -1, tells the caller.
    EXPECT_EQ(write_text(handle, "abcd"), 2) << "short at the largest size, as on a full disk";
    EXPECT_EQ(write_text(handle, "e"), 0) << "nothing more, as on a full disk";
    EXPECT_EQ(dos_seek(handle, 0, 2), largest);
    dos_close(handle);
    EXPECT_EQ(fs::file_size(root / "GROW.BIN"), static_cast<std::uintmax_t>(largest));

    const int reader = dos_open("C:\\GROW.BIN", dos_open_mode::read);
    ASSERT_GE(reader, 5);
    EXPECT_EQ(dos_seek(reader, largest - 2, 0), largest - 2);
    // Grown on the host while the handle is open. The reader stands two bytes before the old end,
    // so a size remembered from the opening would still let it read; the size has to be looked at
    // again.
    fs::resize_file(root / "GROW.BIN", static_cast<std::uintmax_t>(largest) + 10);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(dos_read(reader, buffer), -1) << "grown past 4 GiB by another program";
    EXPECT_EQ(dos_seek(reader, 0, 2), -1);
    dos_close(reader);
    fs::remove(root / "GROW.BIN");
}

TEST_F(dos_files_test, handle_table_runs_out_and_reuses_closed_handles) {
    write_host("A.TXT", "a");
    mount("C=@");
    std::vector<int> handles;
    // Opens the same file until the table is full. The limit of 100 inside stops the loop should
    // the opens never fail.
    for (int handle; (handle = dos_open("C:\\A.TXT", dos_open_mode::read)) >= 0;) {
        ASSERT_GE(handle, 5);
        ASSERT_LT(handles.size(), 100u);
        handles.push_back(handle);
    }
    EXPECT_EQ(handles.size(), 20u);
    // With no handle left a create fails before it truncates anything.
    EXPECT_EQ(dos_create("C:\\A.TXT"), -1);
    // The file still has its content, so the create looked for a free handle before it touched the
    // file.
    EXPECT_EQ(read_host("A.TXT"), "a");
    ASSERT_EQ(dos_close(handles[3]), 0);
    // The closed handle is the one free entry in the table, so the next open must return its
    // number.
    EXPECT_EQ(dos_open("C:\\A.TXT", dos_open_mode::read), handles[3]);
    dos_files_reset();
    // The reset closed everything, so a number handed out earlier is no longer valid.
    EXPECT_EQ(dos_close(handles[0]), -1);
    EXPECT_GE(dos_open("C:\\A.TXT", dos_open_mode::read), 5);
}

TEST_F(dos_files_test, opens_only_ordinary_files_that_exist) {
    write_host("Sub/Note.Txt", "note");
    mount("C=@");
    // A missing file, a directory and a pattern all fail; a pattern is not resolved to the one
    // file it would match.
    EXPECT_EQ(dos_open("C:\\MISSING.TXT", dos_open_mode::read), -1);
    EXPECT_EQ(dos_open("C:\\SUB", dos_open_mode::read), -1);
    EXPECT_EQ(dos_open("C:\\SUB\\*.TXT", dos_open_mode::read), -1);
    // Forward slashes, a doubled separator and another case still lead to the host's Sub/Note.Txt.
    int handle = dos_open("C:/sub//note.txt", dos_open_mode::read_write);
    ASSERT_GE(handle, 5);
    EXPECT_EQ(read_all(handle), "note");
    EXPECT_TRUE(dos_exists("c:\\SUB\\NOTE.TXT"));
    // dos_exists answers for files, so a directory gives false. A name without its extension does
    // not match either.
    EXPECT_FALSE(dos_exists("C:\\SUB"));
    EXPECT_FALSE(dos_exists("C:\\SUB\\NOTE"));
}

TEST_F(dos_files_test, creates_upper_case_names_and_truncates_existing_files) {
    write_host("Old.Txt", "old contents");
    mount("C=@");
    ASSERT_EQ(dos_make_dir("c:\\newdir"), 0);
    int handle = dos_create("c:\\newdir\\notes.txt");
    ASSERT_GE(handle, 5);
    dos_close(handle);
    EXPECT_TRUE(fs::is_directory(root / "NEWDIR"));
    EXPECT_TRUE(fs::is_regular_file(root / "NEWDIR" / "NOTES.TXT"));
    // This check needs a host file system that tells upper from lower case; on another one
    // "newdir" would be found as NEWDIR.
    EXPECT_FALSE(fs::exists(root / "newdir"));

    handle = dos_create("C:\\OLD.TXT");
    ASSERT_GE(handle, 5);
    dos_close(handle);
    // The existing file was found whatever its case and emptied under its own host spelling, so no
    // second OLD.TXT appears beside it.
    EXPECT_EQ(read_host("Old.Txt"), "");
    EXPECT_FALSE(fs::exists(root / "OLD.TXT"));

    // Refused in turn: the name of a directory, a missing parent directory, and a '+', which DOS
    // does not allow in a file name.
    EXPECT_EQ(dos_create("C:\\NEWDIR"), -1);
    EXPECT_EQ(dos_create("C:\\MISSING\\A.TXT"), -1);
    EXPECT_EQ(dos_create("C:\\A+B.TXT"), -1);
}

TEST_F(dos_files_test, delete_removes_only_files) {
    write_host("Gone.Txt", "x");
    fs::create_directories(root / "DIR");
    mount("C=@");
    EXPECT_EQ(dos_delete("C:\\GONE.TXT"), 0);
    EXPECT_FALSE(fs::exists(root / "Gone.Txt"));
    EXPECT_EQ(dos_delete("C:\\GONE.TXT"), -1);
    // A directory is not removed by a delete, even when it is empty.
    EXPECT_EQ(dos_delete("C:\\DIR"), -1);
    EXPECT_TRUE(fs::exists(root / "DIR"));
}

TEST_F(dos_files_test, rename_refuses_an_existing_target_and_replace_takes_its_place) {
    write_host("Hold.$$$", "new");
    write_host("Target.Wd", "old");
    fs::create_directories(root / "SUB");
    // D is a directory inside C's tree, so the host could move a file between them. The calls
    // refuse it all the same, because the drives differ.
    mount("C=@;D=@/SUB");

    EXPECT_EQ(dos_rename("C:\\HOLD.$$$", "C:\\TARGET.WD"), -1);
    EXPECT_EQ(dos_rename("C:\\HOLD.$$$", "c:\\target.wd"), -1);
    EXPECT_EQ(read_host("Target.Wd"), "old");
    EXPECT_EQ(read_host("Hold.$$$"), "new");
    EXPECT_EQ(dos_rename("C:\\MISSING", "C:\\OTHER"), -1);
    EXPECT_EQ(dos_rename("C:\\HOLD.$$$", "D:\\MOVED"), -1);
    EXPECT_EQ(dos_rename("C:\\HOLD.$$$", "C:\\MISSING\\MOVED"), -1);

    EXPECT_EQ(dos_replace("C:\\HOLD.$$$", "C:\\TARGET.WD"), 0);
    EXPECT_EQ(read_host("Target.Wd"), "new");
    EXPECT_FALSE(fs::exists(root / "Hold.$$$"));
    // The replace moved the source away, so repeating it finds nothing to move, and the target
    // stays.
    EXPECT_EQ(dos_replace("C:\\HOLD.$$$", "C:\\TARGET.WD"), -1);

    // A rename may move a file into another directory of the same drive, and the new name is made
    // in upper case.
    EXPECT_EQ(dos_rename("C:\\TARGET.WD", "c:\\sub\\moved.wd"), 0);
    EXPECT_EQ(read_host("SUB/MOVED.WD"), "new");
    EXPECT_FALSE(fs::exists(root / "Target.Wd"));

    write_host("Hold.$$$", "fresh");
    // Without an existing target a replace acts as a rename. A directory as target, or another
    // drive, is refused below.
    EXPECT_EQ(dos_replace("c:\\hold.$$$", "C:\\NEW.WD"), 0);
    EXPECT_EQ(read_host("NEW.WD"), "fresh");
    EXPECT_EQ(dos_replace("C:\\NEW.WD", "C:\\SUB"), -1);
    EXPECT_EQ(dos_replace("C:\\NEW.WD", "D:\\NEW.WD"), -1);
}

TEST_F(dos_files_test, a_write_protected_drive_refuses_every_change) {
    write_host("A.TXT", "kept");
    fs::create_directories(root / "DIR");
    mount("A=@,ro");
    // Each entry returns true when its change went through. Calls that give a handle succeed with
    // 0 or more, the others with exactly 0.
    const std::pair<const char*, std::function<bool()>> changes[] = {
        {"create", [] { return dos_create("A:\\NEW.TXT") >= 0; }},
        {"create over", [] { return dos_create("A:\\A.TXT") >= 0; }},
        {"open write", [] { return dos_open("A:\\A.TXT", dos_open_mode::write) >= 0; }},
        {"open read_write", [] { return dos_open("A:\\A.TXT", dos_open_mode::read_write) >= 0; }},
        {"delete", [] { return dos_delete("A:\\A.TXT") == 0; }},
        {"rename", [] { return dos_rename("A:\\A.TXT", "A:\\B.TXT") == 0; }},
        {"rename dir", [] { return dos_rename("A:\\DIR", "A:\\DIR2") == 0; }},
        {"replace", [] { return dos_replace("A:\\A.TXT", "A:\\B.TXT") == 0; }},
        {"make dir", [] { return dos_make_dir("A:\\NEWDIR") == 0; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(change());
    }
    // Lists what the host holds afterwards, to catch a call that reports failure but still leaves
    // something behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root)) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no fixed order, so the names are sorted before
    // comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"A.TXT", "DIR"}));
    EXPECT_EQ(read_host("A.TXT"), "kept");

    // Reading and changing the directory alter nothing on the disk, so they still work.
    int reader = dos_open("A:\\A.TXT", dos_open_mode::read);
    ASSERT_GE(reader, 5);
    EXPECT_EQ(read_all(reader), "kept");
    EXPECT_EQ(dos_change_dir("A:\\DIR"), 0);
}

TEST_F(dos_files_test, limited_free_space_gives_short_writes_and_takes_deletions_back) {
    mount("C=@,free=1");
    int first = dos_create("C:\\FIRST");
    ASSERT_GE(first, 5);
    std::string block(1000, 'a');
    EXPECT_EQ(write_text(first, block), 1000);
    // free=1 allows 1024 bytes of growth. After the first 1000 there is room for 24 of these 100,
    // and then for none, which gives 0 and not -1.
    EXPECT_EQ(write_text(first, std::string(100, 'b')), 24);
    EXPECT_EQ(write_text(first, "c"), 0);
    // Overwriting bytes the file already has needs no space.
    EXPECT_EQ(dos_seek(first, 0, 0), 0);
    EXPECT_EQ(write_text(first, std::string(500, 'd')), 500);
    dos_close(first);
    EXPECT_EQ(fs::file_size(root / "FIRST"), 1024u);

    int second = dos_create("C:\\SECOND");
    ASSERT_GE(second, 5);
    EXPECT_EQ(write_text(second, "x"), 0);
    // Deleting FIRST frees its 1024 bytes, and the handle to SECOND, still open, can use them at
    // once.
    ASSERT_EQ(dos_delete("C:\\FIRST"), 0);
    EXPECT_EQ(write_text(second, std::string(2000, 'x')), 1024);
    dos_close(second);

    // Truncating by creating over a file gives its bytes back too.
    int again = dos_create("C:\\SECOND");
    ASSERT_GE(again, 5);
    EXPECT_EQ(write_text(again, std::string(600, 'y')), 600);
    // A seek past the end counts the gap as growth.
    EXPECT_EQ(dos_seek(again, 1000, 0), 1000);
    // After 600 bytes 424 are free. The gap from 600 to 1000 uses 400 of them, so 24 of the 100
    // bytes fit and the file ends at 1024.
    EXPECT_EQ(write_text(again, std::string(100, 'z')), 24);
    dos_close(again);
    EXPECT_EQ(fs::file_size(root / "SECOND"), 1024u);
}

TEST_F(dos_files_test, replace_gives_back_the_bytes_of_the_replaced_file) {
    mount("C=@,free=1");
    int target = dos_create("C:\\TARGET");
    ASSERT_EQ(write_text(target, std::string(600, 't')), 600);
    dos_close(target);
    int hold = dos_create("C:\\HOLD$$$$");
    ASSERT_EQ(write_text(hold, std::string(400, 'h')), 400);
    dos_close(hold);
    ASSERT_EQ(dos_replace("C:\\HOLD$$$$", "C:\\TARGET"), 0);
    int other = dos_create("C:\\OTHER");
    // TARGET's 600 and HOLD's 400 bytes leave 24 free. Replacing TARGET gives its 600 back, so 624
    // fit here.
    EXPECT_EQ(write_text(other, std::string(1000, 'o')), 624);
}

TEST_F(dos_files_test, directories_and_the_current_directory) {
    write_host("plain.txt", "x");
    // Both drives show the same host directory, so a difference between their current directories
    // can come from the drive alone.
    mount("C=@;E=@");
    // Starts with some text, to show that the call writes an empty string for the root and does
    // not just leave `dir` alone.
    std::string dir = "unchanged";
    ASSERT_EQ(dos_get_current_dir(3, dir), 0);
    EXPECT_EQ(dir, "");

    EXPECT_EQ(dos_make_dir("C:\\QV"), 0);
    // A name already taken in any case, by a directory or a file, is refused, and so is a missing
    // parent.
    EXPECT_EQ(dos_make_dir("C:\\qv"), -1);
    EXPECT_EQ(dos_make_dir("C:\\PLAIN.TXT"), -1);
    EXPECT_EQ(dos_make_dir("C:\\MISSING\\SUB"), -1);
    EXPECT_EQ(dos_change_dir("C:\\QV"), 0);
    // A relative name starts from the current directory, so this makes QV\SUB, in upper case like
    // other new names.
    EXPECT_EQ(dos_make_dir("sub"), 0);
    EXPECT_TRUE(fs::is_directory(root / "QV" / "SUB"));
    EXPECT_EQ(dos_change_dir("SUB"), 0);

    ASSERT_EQ(dos_get_current_dir(0, dir), 0);
    EXPECT_EQ(dir, "QV\\SUB");
    ASSERT_EQ(dos_get_current_dir(3, dir), 0);
    EXPECT_EQ(dir, "QV\\SUB");
    // Each drive keeps its own current directory.
    ASSERT_EQ(dos_get_current_dir(5, dir), 0);
    EXPECT_EQ(dir, "");

    EXPECT_EQ(dos_change_dir("C:\\MISSING"), -1);
    EXPECT_EQ(dos_change_dir("C:\\PLAIN.TXT"), -1);
    // The two failed changes left the current directory as it was.
    ASSERT_EQ(dos_get_current_dir(3, dir), 0);
    EXPECT_EQ(dir, "QV\\SUB");
    EXPECT_EQ(dos_change_dir(".."), 0);
    ASSERT_EQ(dos_get_current_dir(0, dir), 0);
    EXPECT_EQ(dir, "QV");
    EXPECT_EQ(dos_change_dir("\\"), 0);
    ASSERT_EQ(dos_get_current_dir(0, dir), 0);
    EXPECT_EQ(dir, "");

    EXPECT_EQ(dos_get_current_drive(), drive_c);
    dos_set_current_drive(4);
    EXPECT_EQ(dos_get_current_drive(), 4);
    // The current drive is now E, so the relative name moves E into QV while C stays at its root.
    EXPECT_EQ(dos_change_dir("QV"), 0);
    ASSERT_EQ(dos_get_current_dir(5, dir), 0);
    EXPECT_EQ(dir, "QV");
    ASSERT_EQ(dos_get_current_dir(3, dir), 0);
    EXPECT_EQ(dir, "");
    // Valid numbers are 0 for the current drive and 1 to 26 for A to Z.
    EXPECT_EQ(dos_get_current_dir(27, dir), -1);
    EXPECT_EQ(dos_get_current_dir(-1, dir), -1);
}

TEST_F(dos_files_test, a_directory_deeper_than_dos_allows_is_refused) {
    mount("C=@");
    std::string path = "C:";
    for (int level = 1; level <= 8; ++level) {
        // A backslash and seven letters make 8 characters a level. Eight levels are 64, and
        // without the leading backslash 63, the longest current directory the test expects.
        path += "\\DIRNAM" + std::to_string(level);
        ASSERT_EQ(dos_make_dir(path), 0) << path;
    }
    EXPECT_EQ(dos_make_dir(path + "\\X"), -1);
    ASSERT_EQ(dos_change_dir(path), 0);
    std::string dir;
    ASSERT_EQ(dos_get_current_dir(0, dir), 0);
    EXPECT_EQ(dir.size(), 63u);

    // A deeper directory made on the host is there, but DOS cannot make it current.
    fs::path host = root;
    for (int level = 1; level <= 8; ++level) host /= "DIRNAM" + std::to_string(level);
    // Made through the host, so the refusal that follows comes from the path's length and not from
    // a missing directory.
    fs::create_directories(host / "X");
    EXPECT_EQ(dos_change_dir(path + "\\X"), -1);
    ASSERT_EQ(dos_get_current_dir(0, dir), 0);
    EXPECT_EQ(dir.size(), 63u);
}

TEST_F(dos_files_test, an_unmounted_drive_is_empty_and_not_ready) {
    mount("C=@");
    write_host("A.TXT", "a");
    std::string dir;
    dos_search search;
    std::string name;
    EXPECT_EQ(dos_open("D:\\A.TXT", dos_open_mode::read), -1);
    EXPECT_EQ(dos_create("D:\\A.TXT"), -1);
    EXPECT_FALSE(dos_exists("D:\\A.TXT"));
    EXPECT_FALSE(dos_find_first("D:\\*.*", 0, search, name));
    // The failed first search leaves `search` with nothing to go on with, so asking for the next
    // name is still allowed and gives false.
    EXPECT_FALSE(dos_find_next(search, name));
    EXPECT_EQ(dos_get_current_dir(4, dir), -1);
    EXPECT_EQ(dos_change_dir("D:\\"), -1);
    EXPECT_EQ(dos_make_dir("D:\\NEW"), -1);
    EXPECT_EQ(dos_delete("D:\\A.TXT"), -1);
    // 3 is D when counting from 0, the same drive as 4 in dos_get_current_dir above. An unmounted
    // drive can be made current, and relative names then fail on it.
    dos_set_current_drive(3);
    EXPECT_EQ(dos_get_current_dir(0, dir), -1);
    EXPECT_EQ(dos_open("A.TXT", dos_open_mode::read), -1);
    EXPECT_TRUE(search_all("*.*").empty());
}

class dos_search_test : public host_tree_test {
  protected:
    // Builds the tree after the base fixture is set up. It mixes cases and adds names that DOS
    // cannot show (a leading dot, more than eight letters) as well as a directory with an
    // extension.
    void SetUp() override {
        host_tree_test::SetUp();
        for (const char* name : {"b.txt", "A.TXT", "readme", "c.wd", "Notes.Wd", ".hidden",
                                 "longfilename.txt", "Sub/x.wd", "Sub/Y.TXT", "Sub/deep/z.wd"}) {
            write_host(name, name);
        }
        fs::create_directories(root / "Dir.Wd");
        mount("C=@");
    }
};

TEST_F(dos_search_test, finds_ordinary_files_in_sorted_upper_case) {
    using names = std::vector<std::string>;
    // "*" without a dot matches names without an extension, here README. A long host name is not
    // found by its first eight letters, and wildcards work in the last part of the path alone.
    // With attribute 0 the directory DIR.WD stays out.
    const std::pair<const char*, names> cases[] = {
        {"C:\\*.*", names{"A.TXT", "B.TXT", "C.WD", "NOTES.WD", "README"}},
        {"*.*", names{"A.TXT", "B.TXT", "C.WD", "NOTES.WD", "README"}},
        {"C:\\*", names{"README"}},
        {"C:\\*.WD", names{"C.WD", "NOTES.WD"}},
        {"c:\\?.*", names{"A.TXT", "B.TXT", "C.WD"}},
        {"C:\\notes.wd", names{"NOTES.WD"}},
        {"C:/sub/*.*", names{"X.WD", "Y.TXT"}},
        {"C:\\SUB\\\\*.WD", names{"X.WD"}},
        {"C:\\SUB\\DEEP\\..\\..\\*.TXT", names{"A.TXT", "B.TXT"}},
        {"C:\\DIR.WD", names{}},
        {"C:\\LONGFILE.TXT", names{}},
        {"C:\\MISSING\\*.*", names{}},
        {"C:\\S*\\*.*", names{}},
        {"C:\\", names{}},
    };
    for (const auto& [pattern, expected] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(search_all(pattern), expected);
    }
}

TEST_F(dos_search_test, the_directory_attribute_adds_directories) {
    dos_search search;
    std::string name;
    std::vector<std::string> names;
    // 0x10 is the directory bit of DOS. It adds directories to the files instead of replacing
    // them, and both come in one sorted order.
    for (bool found = dos_find_first("C:\\*.WD", 0x10, search, name); found;
         found = dos_find_next(search, name)) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"C.WD", "DIR.WD", "NOTES.WD"}));
}

TEST_F(dos_search_test, searches_from_the_current_directory) {
    ASSERT_EQ(dos_change_dir("C:\\SUB"), 0);
    EXPECT_EQ(search_all("*.WD"), std::vector<std::string>{"X.WD"});
    // ".." is resolved from the current directory, so the search runs in the root.
    EXPECT_EQ(search_all("..\\*.WD"), (std::vector<std::string>{"C.WD", "NOTES.WD"}));
}

TEST_F(dos_search_test, a_failed_search_leaves_nothing_to_continue) {
    dos_search search;
    std::string name;
    // This search has more names to give. The failed one that follows must clear them from the
    // same `search`, or dos_find_next would go on with the old list.
    ASSERT_TRUE(dos_find_first("C:\\*.*", 0, search, name));
    EXPECT_FALSE(dos_find_first("C:\\*.XYZ", 0, search, name));
    EXPECT_FALSE(dos_find_next(search, name));
}

// A single name is looked up alone, and finds what a search for files and directories by that
// name finds: files and directories by any spelling, nothing for a long host name, a missing
// entry, the root or a link that leads out; a pattern is still a search.
TEST_F(dos_search_test, a_single_name_finds_what_a_search_by_it_finds) {
    // One link leads out of the mounted tree and must stay unseen; the other points to a file
    // within it and counts as that file.
    fs::create_symlink("/etc/passwd", root / "OUT.TXT");
    fs::create_symlink("b.txt", root / "IN.TXT");
    const std::pair<const char*, bool> cases[] = {
        {"C:\\A.TXT", true},
        {"c:\\b.txt", true},
        {"C:\\NOTES.WD", true},
        {"C:\\DIR.WD", true},
        {"C:\\SUB", true},
        {"C:\\SUB\\DEEP", true},
        {"C:\\SUB\\X.WD", true},
        {"C:\\IN.TXT", true},
        {"C:\\OUT.TXT", false},
        {"C:\\MISSING", false},
        {"C:\\SUB\\MISSING", false},
        {"C:\\LONGFILE.TXT", false},
        {"C:\\HIDDEN", false},
        {"C:\\", false},
        {" C :\\MISSING\\A.TXT ", false},
        {"C:\\*.WD", true},
        {"C:\\*.XYZ", false},
        {"C:\\S*\\X.WD", false},
        {"Q:\\A.TXT", false},
    };
    for (const auto& [path, found] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(dos_entry_exists(path), found);
        // Runs the same path as a search with directories included, so the direct lookup and the
        // search have to agree on every row.
        EXPECT_EQ(!search_all(path, 0x10).empty(), found);
    }
}

TEST_F(dos_search_test, names_that_differ_only_in_case_are_found_once) {
    // Puts a.txt beside the fixture's A.TXT. On a host that tells case apart these are two files
    // with one DOS name, and the search must give that name once.
    write_host("a.txt", "lower");
    EXPECT_EQ(search_all("C:\\A.*"), std::vector<std::string>{"A.TXT"});
}

} // namespace

/*
 * Tests the file layer that works through file_slot records, which hold a path and a DOS handle,
 * with 0 for closed. A slot gets its path from data_dir, is opened, read or written, and closed;
 * when an open, a block read or a block write fails, the handle goes back to 0 and the path is
 * reported in the status line. The fixtures fill that line with dots beforehand, so a silent
 * failure can be told from a reported one. Later tests put a rewritten file in place through a
 * hold file beside the target, and copy whole files to and from the text store.
 */
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "platform/dos_file_io.h"
#include "screen/screen_output.h"
#include "startup/memory_layout.h"
#include "store/file_slot.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/text_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// Drive C: on a temporary directory, data_dir its root, a status line of dots so that every
// report shows.
struct FileSlots : ::testing::Test {
    // Google Test builds a fresh fixture for each test, so no files carry over between tests.
    // Within a test the directory outlives a second mount, which lets a file be written first and
    // the drive then be mounted as protected.
    temp_dir drive;

    void SetUp() override { mount(""); }

    void mount(const std::string& options) {
        reset_installer_on_drive(drive.path, options);
        fill_status_with_dots();
    }

    static void fill_status_with_dots() { fill_cells(status_row, 1, screen_columns, '.', 7); }

    file_slot named(const char* name, const char* ext = "") {
        file_slot slot{};
        set_slot_path(slot, name, ext);
        return slot;
    }
};

// The report of a failing file operation: the path in parentheses from column 2.
void expect_path_reported(const std::string& path) {
    std::string shown = " (" + path + ")";
    // For C:\BIG the text is nine characters from column 2, so column 2 is a blank and the
    // parenthesis stands in column 3. Column 1 is checked on its own because the report blanks it
    // too.
    EXPECT_EQ(row_text(status_row, 2, static_cast<int>(shown.size())), shown);
    EXPECT_EQ(row_text(status_row, 1, 1), " ");
}

void expect_status_untouched() {
    EXPECT_EQ(row_text(status_row), std::string(80, '.'));
}

struct dir_part_case {
    const char* path;
    const char* expected;
};

TEST(DirPart, KeepsUpToTheLastBackslashOrColon) {
    const dir_part_case cases[] = {
        {"C:NAME.WD", "C:"},
        {"NAME.WD", ""},
        {"C:\\QV\\A.WD", "C:\\QV\\"},
        {"C:\\", "C:\\"},
        {"A:HOLD$$$$", "A:"},
        {"\\QV\\SUB\\X.LA", "\\QV\\SUB\\"},
        {"C:\\QV\\NEW\\", "C:\\QV\\NEW\\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char dest[64];
        // Filling with x first makes a missing NUL visible, above all in the cases whose result is
        // empty.
        std::memset(dest, 'x', sizeof dest);
        dir_part(dest, c.path);
        EXPECT_STREQ(dest, c.expected) << c.path;
    }
}

TEST_F(FileSlots, PathsStartWithTheDataDirectory) {
    // An empty data_dir does not stay empty: building a path sets it to A:, and the path starts
    // with that.
    data_dir.fill(0);
    EXPECT_STREQ(named("NORM", ".LA").path.data(), "A:NORM.LA");
    EXPECT_STREQ(data_dir.data(), "A:");
    std::strcpy(data_dir.data(), "C:\\QV\\");
    EXPECT_STREQ(named("SCREEN").path.data(), "C:\\QV\\SCREEN");
    EXPECT_EQ(named("SCREEN").handle, 0);
}

TEST_F(FileSlots, LongestPathsStayInsideTheSlot) {
    std::strcpy(data_dir.data(), "C:\\ABCDEFGH\\IJKLMNOP\\QRS\\"); // 25 characters
    file_slot slot = named("ABCDEFGH", ".WDX");
    EXPECT_STREQ(slot.path.data(), "C:\\ABCDEFGH\\IJKLMNOP\\QRS\\ABCDEFGH.WDX");
    // 25 characters of directory and 26 of name would make 51; the path ends at slot_path_bytes -
    // 1 characters, which leaves the last byte for the NUL.
    file_slot longer = named("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(std::strlen(longer.path.data()), slot_path_bytes - 1);

    file_slot hold{};
    // The hold file takes over the directory part of its target, so both lie on one drive, as a
    // DOS rename cannot move a file to another drive.
    make_hold_slot(hold, slot);
    EXPECT_STREQ(hold.path.data(), "C:\\ABCDEFGH\\IJKLMNOP\\QRS\\HOLD$$$$");
    file_slot relative{};
    std::strcpy(relative.path.data(), "A:GLOBAL.GA");
    make_hold_slot(hold, relative);
    EXPECT_STREQ(hold.path.data(), "A:HOLD$$$$");
}

TEST_F(FileSlots, ClosedSlotRefusesSilently) {
    write_file(drive.path / "DATA", "0123456789");
    file_slot slot = named("DATA");
    std::uint8_t buffer[4] = {};
    // Handle 0 is standard input in DOS, so a closed slot must be refused and its 0 not used as a
    // file handle. The result differs by call: the byte calls return -1, the others 0.
    EXPECT_EQ(slot_read(buffer, 4, slot, true), 0);
    EXPECT_EQ(slot_write(buffer, 4, slot), 0);
    EXPECT_EQ(slot_seek(2, slot), 0);
    EXPECT_EQ(slot_size(slot), 0u);
    EXPECT_EQ(slot_read_to_store(1, 10, slot), 0u);
    EXPECT_EQ(slot_write_from_store(1, 10, slot), 0);
    EXPECT_EQ(slot_read_byte(0), -1);
    EXPECT_EQ(slot_write_byte(0, 'x'), -1);
    EXPECT_EQ(slot_close(slot), 0);
    expect_status_untouched();
    EXPECT_EQ(read_file(drive.path / "DATA"), "0123456789");
}

TEST_F(FileSlots, OpenForReadingFailsWithThePath) {
    write_file(drive.path / "OTHER", "o");
    file_slot other = named("OTHER");
    ASSERT_EQ(slot_open_read(other), 1);
    file_slot slot = named("MISSING", ".WD");
    slot.handle = other.handle; // a handle left in the slot is forgotten, not closed
    EXPECT_EQ(slot_open_read(slot), 0);
    EXPECT_EQ(slot.handle, 0);
    expect_path_reported("C:\\MISSING.WD");
    EXPECT_EQ(slot_read_byte(other.handle), 'o');
    slot_close(other);
}

TEST_F(FileSlots, CreateOnProtectedDriveFailsWithThePath) {
    write_file(drive.path / "OLD.WD", "old");
    mount(",ro");
    file_slot create = named("NEW", ".WD");
    EXPECT_EQ(slot_create(create), 0);
    EXPECT_EQ(create.handle, 0);
    expect_path_reported("C:\\NEW.WD");

    fill_status_with_dots();
    // An existing file that cannot be opened for writing must fail here and not fall through to
    // creating it, which would cut its content.
    file_slot update = named("OLD", ".WD");
    EXPECT_EQ(slot_open_update(update), 0);
    EXPECT_EQ(update.handle, 0);
    expect_path_reported("C:\\OLD.WD");
    EXPECT_EQ(read_file(drive.path / "OLD.WD"), "old");
    EXPECT_FALSE(fs::exists(drive.path / "NEW.WD"));

    // Reading a protected drive still works.
    EXPECT_EQ(slot_open_read(update), 1);
    slot_close(update);
}

TEST_F(FileSlots, OpenForUpdateCreatesOnlyAMissingFile) {
    file_slot fresh = named("FRESH");
    ASSERT_EQ(slot_open_update(fresh), 1);
    EXPECT_NE(fresh.handle, 0);
    EXPECT_EQ(slot_size(fresh), 0u);
    slot_close(fresh);
    EXPECT_TRUE(fs::exists(drive.path / "FRESH"));

    write_file(drive.path / "KEPT", "abcdef");
    file_slot kept = named("KEPT");
    ASSERT_EQ(slot_open_update(kept), 1);
    EXPECT_EQ(slot_size(kept), 6u);
    ASSERT_EQ(slot_seek(2, kept), 1);
    const std::uint8_t xy[] = {'X', 'Y'};
    ASSERT_EQ(slot_write(xy, 2, kept), 1);
    slot_close(kept);
    EXPECT_EQ(read_file(drive.path / "KEPT"), "abXYef");
    expect_status_untouched();
}

TEST_F(FileSlots, CreateCutsAnExistingFile) {
    write_file(drive.path / "CUT.WD", "a long old content");
    file_slot slot = named("CUT", ".WD");
    ASSERT_EQ(slot_create(slot), 1);
    const std::uint8_t text[] = {'n', 'e', 'w'};
    ASSERT_EQ(slot_write(text, 3, slot), 1);
    slot_close(slot);
    EXPECT_EQ(read_file(drive.path / "CUT.WD"), "new");
}

TEST_F(FileSlots, ReadNeedsTheFullCountUnlessPartial) {
    write_file(drive.path / "TEN", "0123456789");
    file_slot slot = named("TEN");
    std::uint8_t buffer[20] = {};

    ASSERT_EQ(slot_open_read(slot), 1);
    EXPECT_EQ(slot_read(buffer, 20, slot, true), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "0123456789");
    // Partial accepts 10 bytes of 20, but not 0. The failure also closes the slot, so the test has
    // to open it again before the next read.
    EXPECT_EQ(slot_read(buffer, 20, slot, true), 0); // end of file: count 0
    EXPECT_EQ(slot.handle, 0);
    expect_path_reported("C:\\TEN");

    fill_status_with_dots();
    ASSERT_EQ(slot_open_read(slot), 1);
    EXPECT_EQ(slot_read(buffer, 11, slot, false), 0);
    EXPECT_EQ(slot.handle, 0);
    expect_path_reported("C:\\TEN");
}

TEST_F(FileSlots, SizeReturnsToTheStartAndSeekPositions) {
    write_file(drive.path / "TEN", "0123456789");
    file_slot slot = named("TEN");
    ASSERT_EQ(slot_open_read(slot), 1);
    ASSERT_EQ(slot_seek(7, slot), 1);
    // Asking for the size moves the file position to the start: after the seek to 7 the next byte
    // read is the first one. A caller that needs its place must seek again.
    EXPECT_EQ(slot_size(slot), 10u);
    EXPECT_EQ(slot_read_byte(slot.handle), '0');
    ASSERT_EQ(slot_seek(5, slot), 1);
    EXPECT_EQ(slot_read_byte(slot.handle), '5');
    // Past the end is a position like any other; the read there fails.
    ASSERT_EQ(slot_seek(500, slot), 1);
    EXPECT_EQ(slot_read_byte(slot.handle), -1);
    slot_close(slot);
    expect_status_untouched();
}

TEST_F(FileSlots, BytesAndLineEnds) {
    file_slot slot = named("LINES", ".PX");
    ASSERT_EQ(slot_create(slot), 1);
    EXPECT_EQ(slot_write_byte(slot.handle, 'A'), 'A');
    EXPECT_EQ(slot_write_byte(slot.handle, 0xE9), 0xE9);
    EXPECT_EQ(slot_write_line_end(slot.handle), '\n');
    slot_close(slot);
    EXPECT_EQ(read_file(drive.path / "LINES.PX"), "A\xE9\r\n");

    ASSERT_EQ(slot_open_read(slot), 1);
    EXPECT_EQ(slot_read_byte(slot.handle), 'A');
    EXPECT_EQ(slot_read_byte(slot.handle), 0xE9); // a byte, never a negative char
    EXPECT_EQ(slot_read_byte(slot.handle), '\r');
    EXPECT_EQ(slot_read_byte(slot.handle), '\n');
    EXPECT_EQ(slot_read_byte(slot.handle), -1);
    // A read-only handle cannot write.
    EXPECT_EQ(slot_write_byte(slot.handle, 'x'), -1);
    // The byte and line-end calls take the bare handle and not the slot, so they cannot clear it
    // on failure, and the caller still has to close the slot.
    EXPECT_EQ(slot_write_line_end(slot.handle), -1);
    slot_close(slot);
}

TEST_F(FileSlots, FullDiskWriteFailsWithThePath) {
    mount(",free=1");
    file_slot slot = named("BIG");
    ASSERT_EQ(slot_create(slot), 1);
    std::string bytes(1500, 'b');
    // The drive has 1024 bytes free, so the first 1024 of the 1500 are written and the rest is
    // not. A short count is treated as a failure, yet what was written stays in the file.
    EXPECT_EQ(slot_write(reinterpret_cast<const std::uint8_t*>(bytes.data()), 1500, slot), 0);
    EXPECT_EQ(slot.handle, 0);
    expect_path_reported("C:\\BIG");
    EXPECT_EQ(fs::file_size(drive.path / "BIG"), 1024u);
}

TEST_F(FileSlots, ExistsUsesAHandleOfItsOwn) {
    write_file(drive.path / "HERE", "x");
    file_slot slot = named("HERE");
    ASSERT_EQ(slot_open_read(slot), 1);
    std::uint8_t handle = slot.handle;
    // The check may not disturb an open slot: its handle stays the same and its position stays at
    // the first byte, as the read below shows.
    EXPECT_EQ(file_exists(slot), 1);
    EXPECT_EQ(slot.handle, handle);
    EXPECT_EQ(slot_read_byte(handle), 'x');
    slot_close(slot);
    EXPECT_EQ(file_exists(named("GONE")), 0);
    expect_status_untouched();
}

TEST_F(FileSlots, RenameAndDeleteKeepDosRules) {
    write_file(drive.path / "FROM", "from");
    write_file(drive.path / "TO", "to");
    file_slot from = named("FROM");
    file_slot to = named("TO");
    EXPECT_EQ(slot_rename(from, to), 0); // the target exists
    EXPECT_EQ(read_file(drive.path / "FROM"), "from");
    EXPECT_EQ(read_file(drive.path / "TO"), "to");

    // Rename does not replace a file, so the target has to be deleted first. Deleting a missing
    // file gives 0 but no report, as the status line is still untouched at the end.
    EXPECT_EQ(slot_delete(to), 1);
    EXPECT_EQ(slot_delete(to), 0);
    EXPECT_EQ(slot_rename(from, to), 1);
    EXPECT_EQ(read_file(drive.path / "TO"), "from");
    EXPECT_FALSE(fs::exists(drive.path / "FROM"));
    expect_status_untouched();
}

struct ReplaceByHoldFile : FileSlots {
    // A hold file beside the target, open and written with `content`.
    file_slot write_hold(const file_slot& target, const std::string& content) {
        file_slot hold{};
        make_hold_slot(hold, target);
        // EXPECT and not ASSERT, as Google Test allows ASSERT only in functions that return void.
        // The file stays open, and the returned copy of the slot carries the handle on to the
        // replace steps.
        EXPECT_EQ(slot_create(hold), 1);
        EXPECT_EQ(slot_write(reinterpret_cast<const std::uint8_t*>(content.data()),
                             static_cast<std::uint16_t>(content.size()), hold),
                  1);
        return hold;
    }
};

// A machine that stops after any step finds the target whole: old content before the last
// step, new content after it; never missing.
TEST_F(ReplaceByHoldFile, TargetIsOldOrNewAfterEveryStep) {
    const std::string old_content(138, 'o');
    const std::string new_content(138, 'n');
    write_file(drive.path / "NORM.LA", old_content);
    file_slot target = named("NORM", ".LA");
    file_slot hold = write_hold(target, new_content);

    for (std::size_t i = 0; i < replace_steps.size(); ++i) {
        // The steps run singly in table order, and the disk is looked at after each as if the
        // machine had stopped there. The last step must swap the new file in over the existing
        // target in one go; slot_rename refuses an existing target, and deleting it first would
        // leave a moment without a file.
        ASSERT_EQ(run_replace_step(replace_steps[i], hold, target), 1) << i;
        bool last = i + 1 == replace_steps.size();
        EXPECT_EQ(read_file(drive.path / "NORM.LA"), last ? new_content : old_content) << i;
        if (!last) {
            // What stays on disk would give the new content to whoever looks for it.
            EXPECT_EQ(read_file(drive.path / "HOLD$$$$"), new_content) << i;
        }
    }
    EXPECT_EQ(hold.handle, 0);
    EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));
    expect_status_untouched();
}

TEST_F(ReplaceByHoldFile, MissingTargetIsCreated) {
    file_slot target = named("GLOBAL", ".GA");
    file_slot hold = write_hold(target, "new");
    EXPECT_EQ(replace_by_hold_file(hold, target), 1);
    EXPECT_EQ(read_file(drive.path / "GLOBAL.GA"), "new");
    EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));
}

// The program may end while the report waits for its key: the hold file is gone before it.
TEST_F(ReplaceByHoldFile, FailedReplaceLeavesTheTargetAndNoHoldFile) {
    // A directory of the target's name cannot be replaced by a file.
    fs::create_directory(drive.path / "NORM.LA");
    file_slot target = named("NORM", ".LA");
    file_slot hold = write_hold(target, "new");
    // The hold file is already written when the directory blocks the swap, so the failure path has
    // to close and delete it.
    EXPECT_EQ(replace_by_hold_file(hold, target), 0);
    EXPECT_EQ(hold.handle, 0);
    EXPECT_TRUE(fs::is_directory(drive.path / "NORM.LA"));
    EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));
    // A failed rename is a failed write of the file being written.
    expect_path_reported("C:\\NORM.LA");
}

TEST_F(ReplaceByHoldFile, UnopenedHoldFileIsNotPutInPlace) {
    write_file(drive.path / "NORM.LA", "old");
    write_file(drive.path / "HOLD$$$$", "stale");
    file_slot target = named("NORM", ".LA");
    file_slot hold{};
    make_hold_slot(hold, target);
    // The hold slot has handle 0, so the HOLD$$$$ on disk does not come from this rewrite. It must
    // neither become the target nor be deleted by the failure path.
    EXPECT_EQ(replace_by_hold_file(hold, target), 0);
    EXPECT_EQ(read_file(drive.path / "NORM.LA"), "old");
    EXPECT_EQ(read_file(drive.path / "HOLD$$$$"), "stale");
    // The user knows the file being written, not the hold file.
    expect_path_reported("C:\\NORM.LA");
}

// Another program, one that takes no lock, put its own file at the hold name while the hold
// file was written: the rewrite fails as a create, the target keeps its bytes, and the other
// program's file stays where it is, also after the failed commit has tidied up.
TEST_F(ReplaceByHoldFile, FailedCommitLeavesAnotherProgramsFileAtTheHoldName) {
    write_file(drive.path / "NORM.LA", "old");
    file_slot target = named("NORM", ".LA");
    file_slot hold{};
    ASSERT_EQ(create_hold_file(hold, target), 1);
    const std::string content = "new";
    ASSERT_EQ(write_hold_file(reinterpret_cast<const std::uint8_t*>(content.data()),
                              static_cast<std::uint16_t>(content.size()), hold, target),
              1);
    write_file(drive.path / "OTHER", "another program's");
    // fs::rename replaces the file at the hold name, so HOLD$$$$ now leads to other bytes than
    // those written through the slot. That the name exists is therefore not enough for the commit
    // to go ahead.
    fs::rename(drive.path / "OTHER", drive.path / "HOLD$$$$");

    EXPECT_EQ(commit_hold_file(hold, target), 0);
    EXPECT_EQ(read_file(drive.path / "NORM.LA"), "old");
    EXPECT_EQ(read_file(drive.path / "HOLD$$$$"), "another program's");
    expect_path_reported("C:\\NORM.LA");
}

// Whole files between disk and the text store, in both placements.
struct SlotStore : FileSlots, ::testing::WithParamInterface<std::uint16_t> {
    void SetUp() override {
        // The parameter goes to the reset and decides the placement: 0 puts the text store in
        // conventional memory, 8 in expanded memory. This SetUp replaces the inherited one, so it
        // has to fill the status line itself.
        reset_installer_on_drive(drive.path, "", GetParam());
        write_file(drive.path / "MENU.WD", minimal_message_file());
        lay_out_memory();
        ASSERT_EQ(text_store.in_expanded_memory, GetParam() != 0);
        ASSERT_GT(text_store.store_limit - text_store.store_start, 20000u);
        ASSERT_LT(buffers.transfer_size, 10000); // several transfers per file
        fill_status_with_dots();
    }

    static std::string pattern(std::size_t n) {
        std::string bytes(n, '\0');
        // Multiplying by 31 alone repeats every 256 bytes; the i / 251 part breaks the repetition,
        // so that byte 0 is 0 and byte 256 is 1. Data taken from 256 bytes too far on would
        // therefore show.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
        return bytes;
    }

    static std::string store_bytes(store_pos p, std::size_t n) {
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(store_get_byte(p + i));
        return bytes;
    }
};

struct to_store_case {
    std::size_t file_bytes;
    std::uint32_t max;
    std::uint32_t expected;
};

TEST_P(SlotStore, ReadToStoreStopsAtMaxOrAtTheEnd) {
    const to_store_case cases[] = {
        {10000, 10000, 10000}, {12000, 10000, 10000}, {7000, 10000, 7000},
        {0, 10000, 0},         {4745, 4745, 4745},    {4746, 10000, 4746},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_bytes);
        const std::string file = pattern(c.file_bytes);
        write_file(drive.path / "IN.WD", file);
        const store_pos p = text_store.store_start;
        // One byte more than max is marked, so a guard byte follows even when the whole of max is
        // filled.
        for (std::uint32_t i = 0; i <= c.max; ++i) store_put_byte(p + i, 0xC3);

        file_slot slot = named("IN", ".WD");
        ASSERT_EQ(slot_open_read(slot), 1);
        // A file shorter than max is no failure here, unlike a slot_read without partial: 7000
        // bytes with max 10000 give 7000 and the slot stays open. An empty file gives 0, the same
        // value as a closed slot.
        EXPECT_EQ(slot_read_to_store(p, c.max, slot), c.expected);
        EXPECT_EQ(store_bytes(p, c.expected), file.substr(0, c.expected));
        EXPECT_EQ(store_get_byte(p + c.expected), 0xC3); // nothing beyond
        // The rest of a longer file is still to be read.
        EXPECT_EQ(slot_read_byte(slot.handle),
                  c.file_bytes > c.max ? static_cast<std::uint8_t>(file[c.max]) : -1);
        slot_close(slot);
    }
    EXPECT_EQ(row_text(status_row), std::string(80, '.'));
}

TEST_P(SlotStore, WriteFromStoreGivesTheStoreBytes) {
    const std::string bytes = pattern(15000);
    // An offset of 3 keeps the data from starting at the beginning of the store, where a wrong
    // start position could go unnoticed.
    const store_pos p = text_store.store_start + 3;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        store_put_byte(p + i, static_cast<std::uint8_t>(bytes[i]));

    file_slot slot = named("OUT", ".WD");
    ASSERT_EQ(slot_create(slot), 1);
    EXPECT_EQ(slot_write_from_store(p, 15000, slot), 1);
    EXPECT_EQ(slot_write_from_store(p, 0, slot), 1);
    slot_close(slot);
    EXPECT_EQ(read_file(drive.path / "OUT.WD"), bytes);
    EXPECT_EQ(row_text(status_row), std::string(80, '.'));
}

TEST_P(SlotStore, WriteFromStoreOnAFullDiskFails) {
    // The second reset gives the drive its limit of 8 times 1024 bytes, and the memory is laid out
    // again after it as in SetUp; MENU.WD is still on the drive. Of the 15000 bytes 8192 fit.
    reset_installer_on_drive(drive.path, ",free=8", GetParam());
    lay_out_memory();
    file_slot slot = named("OUT", ".WD");
    ASSERT_EQ(slot_create(slot), 1);
    EXPECT_EQ(slot_write_from_store(text_store.store_start, 15000, slot), 0);
    EXPECT_EQ(slot.handle, 0);
    expect_path_reported("C:\\OUT.WD");
    EXPECT_EQ(std::filesystem::file_size(drive.path / "OUT.WD"), 8192u);
}

INSTANTIATE_TEST_SUITE_P(Placements, SlotStore, ::testing::Values(0, 8), [](const auto& info) {
    // Google Test allows only letters, digits and underscores in these names, and they must differ
    // between parameters.
    return info.param == 0 ? std::string("conventional") : std::string("expanded");
});

} // namespace

/*
 * Runs the DOS services on a temporary directory mounted as drive C:, with C:\QV as the current
 * directory. The settings in host take effect at start(), so a test that changes them calls it
 * again. Searches fill a record in near memory, set beforehand with set_search_record, and give
 * the address of the name found or 0 when there is none. The remaining tests cover the memory
 * size, the program's block and the program's end.
 */
#include "platform_fixture.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/memory.h"

using namespace qv::hostdos;
using namespace qv::platform;
using namespace qv::test;

namespace {

struct Dos : Machine {
    temp_dir disk;
    // Does not go through Machine::SetUp, because the files and the drive settings must be there
    // before start() resets the machine.
    void SetUp() override {
        write_file(disk.path / "MENU.WD", "x");
        write_file(disk.path / "readme.txt", "x");
        write_file(disk.path / "a-very-long-name.txt", "x"); // not an 8.3 name: invisible to DOS
        write_file(disk.path / "QV/NOTES.WD", "x");
        write_file(disk.path / "QV/SUB/X.PX", "x");
        host.drives = "C=" + disk.path.string();
        host.current = "C:\\QV";
        start();
    }
    // Copies the zero-ended text, since the next search may write over the record.
    static std::string near_text(std::uint16_t address) {
        return reinterpret_cast<const char*>(near_ptr(address));
    }
};

TEST_F(Dos, VersionFromTheSettings) {
    host.dos_major = 3;
    host.dos_minor = 30;
    start();
    EXPECT_EQ(get_dos_version(), 3);
    EXPECT_EQ(dos.version_minor, 30);
}

TEST_F(Dos, CurrentDirectoryWithoutDriveAndLeadingBackslash) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // The two calls count drives differently: here A: is 0 and C: is 2, while get_current_dir
    // takes 0 for the current drive, 1 for A: and 3 for C:.
    EXPECT_EQ(get_current_drive(), 2);
    ASSERT_EQ(get_current_dir(0, buffer), 0);
    EXPECT_STREQ(buffer, "QV");
    ASSERT_EQ(get_current_dir(3, buffer), 0);
    EXPECT_STREQ(buffer, "QV");
    EXPECT_EQ(change_dir("SUB"), 1);
    ASSERT_EQ(get_current_dir(0, buffer), 0);
    EXPECT_STREQ(buffer, "QV\\SUB");
    EXPECT_EQ(change_dir("\\"), 1);
    ASSERT_EQ(get_current_dir(0, buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(get_current_dir(1, buffer), -1); // A: is not mounted
    EXPECT_EQ(change_dir("C:\\NOWHERE"), 0);
}

TEST_F(Dos, DefaultCurrentDirectoryIsTheRootOfC) {
    host.current.clear();
    start();
    char buffer[64];
    ASSERT_EQ(get_current_dir(0, buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(get_current_drive(), 2);
}

TEST_F(Dos, DefaultCurrentDriveIsTheFirstMountWithoutC) {
    host.current.clear();
    // D: is listed first but B: is chosen, so the first mount goes by letter and not by its place
    // in the list.
    host.drives = "D=" + disk.path.string() + ";B=" + (disk.path / "QV").string();
    start();
    EXPECT_EQ(get_current_drive(), 1);
}

TEST_F(Dos, MakeDirectoryCreatesAnUpperCaseName) {
    EXPECT_EQ(make_dir("C:\\new"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(disk.path / "NEW"));
    EXPECT_EQ(make_dir("C:\\new"), 0);
    // Only the last part of a path is made; a missing parent makes the call fail.
    EXPECT_EQ(make_dir("C:\\MISSING\\DEEP"), 0);
}

TEST_F(Dos, FindPutsTheNameAtOffsetThirtyOfTheSearchRecord) {
    constexpr std::uint16_t record = 0x4000;
    // The record is 43 bytes, and the name with its ending zero takes the last 13, from offset 30.
    // The fill shows that the search writes that zero itself.
    std::memset(near_ptr(record), 0xEE, 43);
    set_search_record(record);
    std::vector<std::string> names;
    for (std::uint16_t found = find_first("C:\\*.*"); found != 0; found = find_next()) {
        EXPECT_EQ(found, record + 30);
        names.push_back(near_text(found));
    }
    // Ordinary files only, 8.3 names only; the directory QV is not found.
    EXPECT_EQ(names, (std::vector<std::string>{"MENU.WD", "README.TXT"}));
    EXPECT_EQ(near_ptr(record)[43], 0x00); // nothing beyond the record was written
    EXPECT_EQ(find_next(), 0);
}

TEST_F(Dos, FindInTheCurrentDirectoryAndNothingFound) {
    set_search_record(0x100);
    const std::uint16_t found = find_first("*.WD");
    ASSERT_NE(found, 0);
    EXPECT_EQ(near_text(found), "NOTES.WD");
    EXPECT_EQ(find_next(), 0);
    EXPECT_EQ(find_first("*.XYZ"), 0);
    EXPECT_EQ(find_first("A:\\*.*"), 0);
}

TEST_F(Dos, FileWorkResetsTheIdleCount) {
    frontend.idle_polls = 1;
    set_search_record(0x100);
    find_first("*.*");
    EXPECT_EQ(frontend.idle_polls, 0);
}

TEST_F(Dos, TopOfMemoryFromTheConfiguredSize) {
    struct sized {
        std::uint32_t kb;
        std::uint16_t top;
    };
    // The top is a segment, 64 paragraphs to the KB: 512 * 64 = 8000h. It stops at A000h, so 1024
    // KB gives no more than 640.
    const sized cases[] = {{640, 0xA000}, {512, 0x8000}, {1024, 0xA000}, {256, 0x4000}};
    for (const sized& c : cases) {
        host.memory_kb = c.kb;
        start();
        EXPECT_EQ(top_of_memory(), c.top) << c.kb << " KB";
        // Programs can also read the top from the word at offset 2 of their PSP.
        EXPECT_EQ(mem_get_word(linear_address(program_psp_segment, 2)), c.top) << c.kb << " KB";
    }
}

TEST_F(Dos, ResizeBeyondTheTopOfMemoryIsRefused) {
    host.memory_kb = 256; // top 4000h
    start();
    // The paragraphs from the program's own segment up to the top: exactly that many fit, and one
    // more is refused and leaves the size as it was.
    const std::uint16_t room = 0x4000 - program_psp_segment;
    EXPECT_TRUE(resize_program_block(program_psp_segment, room));
    EXPECT_EQ(dos.program_block_paragraphs, room);
    EXPECT_FALSE(resize_program_block(program_psp_segment, room + 1));
    EXPECT_EQ(dos.program_block_paragraphs, room);
    EXPECT_FALSE(resize_program_block(0x2000, 16)); // not the program's block
}

TEST_F(Dos, ProgramEndTracesTheStatusAndClosesFiles) {
    // With this hook in place program_end throws program_ended, where it would otherwise end the
    // test process.
    catch_program_end catcher{program_end_hook};
    trace_capture trace;
    const int handle = dos_open("C:\\MENU.WD", dos_open_mode::read);
    // Handles 0 to 4 are the standard ones DOS opens for a program.
    ASSERT_GE(handle, 5);
    try {
        program_end(1);
        ADD_FAILURE() << "program_end returned";
    } catch (const program_ended& end) {
        EXPECT_EQ(end.exit_code, 1);
    }
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"exit 1"}));
    // The program's end has already closed the handle, so closing it again fails.
    EXPECT_EQ(dos_close(handle), -1);
}

} // namespace

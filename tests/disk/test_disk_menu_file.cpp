// The MENU.WD that the build puts on the distribution disk: read back through its index as the
// installer reads it, and the real installer started on the disk.
#include "installer_fixture.h"
#include "run_program.h"
#include "screen_dumps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

struct shown_message {
    std::size_t offset = 0;
    int width = 0;
    int height = 0;
    int flags = 0;
    std::string text;
    std::size_t end = 0; // the NUL that ends the record
};

// Every message the installer shows or reads by number.
std::vector<int> numbers_used() {
    std::vector<int> numbers;
    for (int n = 0; n <= 15; ++n) numbers.push_back(n);
    for (int n : {35,  39,  133, 134, 147, 149, 151, 154, 158, 161, 170, 180,
                  181, 182, 183, 188, 190, 194, 205, 214, 217, 219, 350})
        numbers.push_back(n);
    for (int n = 223; n <= 229; ++n) numbers.push_back(n);
    for (int n = 231; n <= 240; ++n) numbers.push_back(n);
    for (int n = 244; n <= 254; ++n) numbers.push_back(n);
    return numbers;
}

struct MenuFile : ::testing::Test {
    std::string file;
    std::vector<std::size_t> index; // offset per message number, 0 for none
    std::map<int, shown_message> messages;

    std::uint8_t at(std::size_t i) const { return static_cast<std::uint8_t>(file[i]); }

    void SetUp() override {
        file = read_file(disk / "MENU.WD");
        ASSERT_GT(file.size(), 44u);
        ASSERT_EQ(file[32], '\0');
        // The index window's text runs to the first record's separator.
        std::size_t index_end = file.find('\0', 36);
        ASSERT_NE(index_end, std::string::npos);
        ASSERT_EQ((index_end - 44) % 5, 0u);
        for (std::size_t entry = 44; entry < index_end; entry += 5) {
            unsigned offset = 32;
            std::sscanf(file.substr(entry, 4).c_str(), "%X", &offset);
            index.push_back(offset);
        }
        for (std::size_t n = 0; n < index.size(); ++n) {
            std::size_t offset = index[n];
            if (offset == 0) continue;
            ASSERT_LT(offset + 4, file.size()) << n;
            shown_message m;
            m.offset = offset;
            m.width = at(offset + 1);
            m.height = at(offset + 2);
            m.flags = at(offset + 3);
            m.end = file.find('\0', offset + 1);
            ASSERT_NE(m.end, std::string::npos) << n;
            m.text = file.substr(offset + 4, m.end - offset - 4);
            ASSERT_EQ(file[offset], '\0') << n;
            messages[static_cast<int>(n)] = m;
        }
    }

    const std::string& text(int n) { return messages.at(n).text; }
};

TEST_F(MenuFile, EveryIndexEntryNamesARecordWithAHeader) {
    ASSERT_FALSE(messages.empty());
    for (const auto& [n, m] : messages) {
        EXPECT_NE(m.width, 0) << n;
        EXPECT_NE(m.height, 0) << n;
        EXPECT_NE(m.flags, 0) << n;
        EXPECT_LT(m.offset, 65536u) << n;
    }
}

TEST_F(MenuFile, HoldsEveryMessageTheInstallerUses) {
    for (int n : numbers_used()) EXPECT_TRUE(messages.count(n)) << "message " << n;
}

TEST_F(MenuFile, ResidentMessagesLieBackToBackWithinTheirLimit) {
    for (int n = 0; n < 15; ++n) {
        ASSERT_TRUE(messages.count(n) && messages.count(n + 1)) << n;
        EXPECT_EQ(messages[n].end, messages[n + 1].offset) << n;
    }
    std::size_t resident = messages[15].offset - messages[0].offset + 1;
    EXPECT_LE(resident, 10000u);
}

TEST_F(MenuFile, FormatMarkerOpensMessage350) {
    ASSERT_TRUE(messages.count(350));
    ASSERT_FALSE(text(350).empty());
    EXPECT_EQ(text(350)[0], '^');
}

// The box must hold the text as written: every line (escapes take no cell) within the width,
// no more lines than the height, and the record within the smallest message buffer.
TEST_F(MenuFile, EveryTextFitsItsBoxAndTheMessageBuffer) {
    for (const auto& [n, m] : messages) {
        EXPECT_GE(m.width, 1) << n;
        EXPECT_LE(m.width, 78) << n;
        EXPECT_GE(m.height, 1) << n;
        EXPECT_LE(m.height, 21) << n;
        EXPECT_LE(m.end - m.offset + 1, 1745u) << n;
        int lines = 1, cells = 0;
        for (std::size_t i = 0; i < m.text.size(); ++i) {
            auto c = static_cast<std::uint8_t>(m.text[i]);
            if (c == 1) {
                ++lines;
                cells = 0;
            } else if (c == 2) {
                ++i;
            } else {
                ++cells;
                EXPECT_LE(cells, m.width) << "message " << n << " line " << lines;
            }
        }
        EXPECT_LE(lines, m.height) << n;
    }
}

// check_store walks a window-data file by its separators: every NUL from the index window on
// must open a sound header, up to the final NUL at the end of the file.
TEST_F(MenuFile, IsASoundWindowDataFile) {
    ASSERT_EQ(file.back(), '\0');
    std::size_t windows = 0;
    for (std::size_t p = 32; p + 1 < file.size(); p = file.find('\0', p + 1)) {
        ASSERT_EQ(file[p], '\0');
        ASSERT_LT(p + 3, file.size()) << p;
        EXPECT_TRUE(at(p + 1) && at(p + 2) && at(p + 3)) << "window at " << p;
        ++windows;
    }
    EXPECT_EQ(windows, messages.size() + 1); // the index window and one per message
}

// ask_yes_no prints nothing, so each question must tell the keys itself; so must the notes
// that wait for Space or Esc.
TEST_F(MenuFile, QuestionsAndWaitsNameTheirKeys) {
    for (int n : {10, 14, 149, 170, 219, 240})
        EXPECT_NE(text(n).find("(Y/N)"), std::string::npos) << n;
    for (int n : {225, 226, 231}) {
        EXPECT_NE(text(n).find("Space"), std::string::npos) << n;
        EXPECT_NE(text(n).find("Esc"), std::string::npos) << n;
    }
}

// The element names are printed on the status line from its second column, as plain text.
TEST_F(MenuFile, ElementNamesArePlainStatusLineText) {
    for (int n = 244; n <= 254; ++n) {
        EXPECT_LE(text(n).size(), 79u) << n;
        for (char c : text(n)) EXPECT_GE(static_cast<std::uint8_t>(c), 3) << n;
    }
}

bool has_line_starting(const std::string& text, const std::string& start) {
    std::size_t line = 0;
    while (line <= text.size()) {
        if (text.compare(line, start.size(), start) == 0) return true;
        std::size_t next = text.find('\x01', line);
        if (next == std::string::npos) break;
        line = next + 1;
    }
    return false;
}

// The menu and the printer list offer exactly the keys their tasks act on.
TEST_F(MenuFile, MenusListTheKeysTheirTasksTake) {
    for (const char* key : {"A", "B", "C", "D", "E", "F", "G", "H", "R", "X"})
        EXPECT_TRUE(has_line_starting(text(39), std::string(key) + "  ")) << key;
    for (const char* key : {"A", "B", "C", "D", "J", "K", "L", "M", "Q", "R", "S", "Z"})
        EXPECT_TRUE(has_line_starting(text(236), std::string(key) + "  ")) << key;
    for (const char* key : {"E", "F", "G", "H", "I", "N", "O", "P", "T", "Y"})
        EXPECT_FALSE(has_line_starting(text(236), std::string(key) + "  ")) << key;
}

// The colour set-up's keys box names every key its loop acts on (the arrows are the code page
// 437 bytes 24 and 25).
TEST_F(MenuFile, ColourKeysListEveryKeyOfTheColourSetUp) {
    for (const char* key :
         {"\x18 \x19 ", "& ", "* ", "C ", "I ", "M ", "L ", "S ", "N ", "! ", "# ", "% ", "Esc "})
        EXPECT_TRUE(has_line_starting(text(35), key)) << key;
}

// The elements are named in the order the arrows step through them, each telling its place.
TEST_F(MenuFile, ElementNamesCountTheElementsInOrder) {
    for (int n = 244; n <= 254; ++n)
        EXPECT_EQ(text(n).rfind("Element " + std::to_string(n - 243) + " of 11: ", 0), 0u)
            << text(n);
}

// The main run: the disk write-protected as the current drive A:, a scratch C:.
TEST(DiskRun, InstallerStartsOnTheBuiltDisk) {
    temp_dir drive_c;
    temp_dir output;
    fs::path screen = output.path / "screen.txt";
    program_result r = run_program(
        QV_INSTALLER_BIN, {{"QV_DRIVES", "A=" + disk.string() + ",ro;C=" + drive_c.path.string()},
                           {"QV_CURRENT", "A:\\"},
                           {"QV_KEYS", "<dump> x"},
                           {"QV_SCREEN", screen.string()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string dumps = read_file(screen);
    ASSERT_EQ(count_screen_dumps(dumps), 2) << dumps;
    screen_dump menu;
    ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu));
    EXPECT_EQ(menu.lines[24], " QUORVEL Installation - Select menu letter" + std::string(38, ' '));
    EXPECT_TRUE(fs::is_empty(drive_c.path)); // nothing was written anywhere
}

} // namespace

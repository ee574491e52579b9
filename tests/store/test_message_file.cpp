// Message fetches in both store placements: the resident messages from the store, the others
// from MENU.WD through its index, and the fallback record for what cannot be had.
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "screen/screen_output.h"
#include "startup/memory_layout.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "store/user_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::startup;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const std::string fallback_record =
    std::string("\0\x1A\x01\x04", 4) + "Menu file bad or not found" + std::string(1, '\0');

std::string record(const test_message& m) {
    return std::string(1, '\0') + static_cast<char>(m.width) + static_cast<char>(m.height) +
           static_cast<char>(m.flags) + m.text + std::string(1, '\0');
}

// The record as fetched: up to and including the NUL after its separator.
std::string fetched(const std::uint8_t* r) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(r + 1, 0, 65535));
    return std::string(reinterpret_cast<const char*>(r), static_cast<std::size_t>(end - r + 1));
}

std::map<int, test_message> messages_named(const std::string& prefix) {
    std::map<int, test_message> messages;
    for (int n = 0; n <= 15; ++n)
        messages[n] = test_message{20, 1, 4, prefix + " resident " + std::to_string(n)};
    for (int n : {39, 154, 200, 229, 300})
        messages[n] = test_message{30, 2, 4, prefix + " message " + std::to_string(n)};
    return messages;
}

// Reports of the store while a test runs, and what a fetch made during a report gets.
struct report_log {
    std::vector<int> shown;
    std::vector<std::string> fetched_during;
};
report_log reports;

int record_message(int number) {
    if (number == message_busy) return 0;
    reports.shown.push_back(number);
    reports.fetched_during.push_back(fetched(get_message(200)));
    return 0;
}

struct MessageFiles : ::testing::TestWithParam<std::uint16_t> {
    temp_dir drive;
    std::map<int, test_message> messages = messages_named("old");
    std::string file;

    void SetUp() override { start(build_message_file(messages)); }

    // Start-up with `menu` as C:\MENU.WD and a message buffer of `message_size` bytes.
    void start(const std::string& menu, std::uint16_t message_size = 1745) {
        file = menu;
        write_file(drive.path / "MENU.WD", file);
        reset_installer_on_drive(drive.path, "", GetParam());
        set_record_word(settings.global, global_message_size, message_size);
        lay_out_memory();
        ASSERT_EQ(text_store.in_expanded_memory, GetParam() != 0);
        ASSERT_EQ(buffers.message_size, message_size);
        reports = report_log{};
        ui.show_message = record_message;
    }

    // Another MENU.WD for the fetches from now on, the resident copy staying as it was.
    void replace_file(const std::string& menu) {
        close_message_file();
        file = menu;
        write_file(drive.path / "MENU.WD", file);
    }

    static file_slot menu_slot() {
        file_slot slot{};
        set_slot_path(slot, "MENU", ".WD");
        EXPECT_EQ(slot_open_read(slot), 1);
        return slot;
    }

    std::size_t offset_of(int n) const {
        return std::stoul(file.substr(44 + 5 * static_cast<std::size_t>(n), 4), nullptr, 16);
    }
};

bool is_fallback(const std::uint8_t* r) {
    return r != buffers.message_buffer && fetched(r) == fallback_record;
}

TEST_P(MessageFiles, IndexEntryIsReadAsAHexadecimalOffset) {
    // Entry 40 lies at 244-247; the record it names at 6719, far behind the others.
    file.replace(244, 4, "1A3F");
    file.resize(6719, '.');
    const std::string forty = record(test_message{12, 1, 4, "Message forty"});
    replace_file(file + forty + std::string(1, '\0'));

    file_slot slot = menu_slot();
    EXPECT_EQ(message_offset(40, slot), 6719);
    slot_close(slot);
    EXPECT_EQ(fetched(get_message(40)), forty);
}

// Four blanks read as offset 32: the index window itself, which fits only a buffer as long.
TEST_P(MessageFiles, BlankIndexEntryGivesTheIndexWindow) {
    file.replace(44 + 5 * 41, 4, "    ");
    const std::string index_window = file.substr(32, offset_of(0) - 32 + 1);
    ASSERT_GT(index_window.size(), 1745u);

    replace_file(file);
    file_slot slot = menu_slot();
    EXPECT_EQ(message_offset(41, slot), 32);
    slot_close(slot);
    EXPECT_TRUE(is_fallback(get_message(41)));

    start(file, 4000);
    EXPECT_EQ(fetched(get_message(41)), index_window);
}

// A record of exactly the buffer's size fits with both NULs; one byte more is refused without
// writing behind the buffer.
TEST_P(MessageFiles, RecordsOfTheBufferSizeFitAndLongerOnesAreRefused) {
    const std::size_t m = buffers.message_size;
    for (std::size_t bytes : {m, m + 1, m + 100}) {
        SCOPED_TRACE(bytes);
        messages[200].text = std::string(bytes - 5, 'x');
        replace_file(build_message_file(messages));
        buffers.message_buffer[m] = 0xA5;

        const std::uint8_t* r = get_message(200);
        if (bytes == m) {
            EXPECT_EQ(r, buffers.message_buffer);
            EXPECT_EQ(fetched(r), record(messages[200]));
        } else {
            EXPECT_TRUE(is_fallback(r));
        }
        EXPECT_EQ(buffers.message_buffer[m], 0xA5);

        // The same through read_message into a buffer of m bytes with a guard behind it.
        std::vector<std::uint8_t> buffer(m + 1, 0x5A);
        file_slot slot = menu_slot();
        EXPECT_EQ(read_message(slot, 200, buffer.data(), buffer.data() + m),
                  bytes == m ? read_result::fetched : read_result::too_long);
        EXPECT_EQ(buffer[m], 0x5A);
        slot_close(slot);
    }
}

TEST_P(MessageFiles, ResidentMessagesNeverOpenTheFile) {
    fs::remove(drive.path / "MENU.WD");
    for (int n = 0; n < 15; ++n) {
        SCOPED_TRACE(n);
        const std::uint8_t* r = get_message(n);
        EXPECT_EQ(r, buffers.message_buffer);
        EXPECT_EQ(fetched(r), record(messages[n]));
    }
    EXPECT_FALSE(message_file.open);
    EXPECT_EQ(message_file.slot.handle, 0);
    // Message 15 needs the file, and a file that cannot be opened gives the fallback silently.
    EXPECT_TRUE(is_fallback(get_message(15)));
    EXPECT_FALSE(message_file.open);
    EXPECT_TRUE(reports.shown.empty());

    write_file(drive.path / "MENU.WD", file);
    EXPECT_EQ(fetched(get_message(15)), record(messages[15]));
    EXPECT_TRUE(message_file.open);
    EXPECT_NE(message_file.slot.handle, 0);
    EXPECT_EQ(std::string(message_file.slot.path.data()), "C:\\MENU.WD");
}

TEST_P(MessageFiles, ClosedFileReopensFromTheDataDirThenInForce) {
    EXPECT_EQ(fetched(get_message(200)), record(messages[200]));
    close_message_file();
    EXPECT_FALSE(message_file.open);
    EXPECT_EQ(message_file.slot.handle, 0);

    fs::create_directory(drive.path / "QV");
    std::map<int, test_message> copied = messages_named("new");
    write_file(drive.path / "QV" / "MENU.WD", build_message_file(copied));
    std::strcpy(data_dir.data(), "C:\\QV\\");

    EXPECT_EQ(fetched(get_message(200)), record(copied[200]));
    EXPECT_EQ(std::string(message_file.slot.path.data()), "C:\\QV\\MENU.WD");
    // The resident messages were read once, at start-up.
    EXPECT_EQ(fetched(get_message(3)), record(messages[3]));
}

// An index entry that cannot be read reports 154 and closes the file; the report's own fetch
// finds the fetch busy, and the next fetch opens the file again by itself.
TEST_P(MessageFiles, FailedFetchLeavesTheFileToBeReopened) {
    EXPECT_EQ(fetched(get_message(200)), record(messages[200]));
    const int beyond = static_cast<int>((file.size() - 44) / 5 + 10);
    ASSERT_LT(44 + 5 * beyond, 65536);

    EXPECT_TRUE(is_fallback(get_message(beyond)));
    EXPECT_EQ(reports.shown, std::vector<int>{message_read_failed});
    EXPECT_EQ(reports.fetched_during, std::vector<std::string>{fallback_record});
    EXPECT_TRUE(message_file.open);
    EXPECT_EQ(message_file.slot.handle, 0);
    EXPECT_FALSE(message_file.busy);

    EXPECT_EQ(fetched(get_message(200)), record(messages[200]));
    EXPECT_NE(message_file.slot.handle, 0);
    EXPECT_EQ(reports.shown.size(), 1u);
}

// A negative number has no message: the fallback record, and the buffer keeps what it held.
TEST_P(MessageFiles, NegativeNumbersAreMissing) {
    for (int n : {-1, -15, -32768}) {
        SCOPED_TRACE(n);
        std::memset(buffers.message_buffer, 0x77, buffers.message_size);
        EXPECT_TRUE(is_fallback(get_message(n)));
        EXPECT_EQ(buffers.message_buffer[0], 0x77);
        EXPECT_EQ(copy_resident_message(n), 0);
    }
    EXPECT_TRUE(reports.shown.empty());
}

TEST_P(MessageFiles, EveryFetchGivesTheFallbackBeforeStartUpLoadedTheMessages) {
    message_file.loaded = false;
    for (int n : {0, 3, 14, 15, 200}) EXPECT_TRUE(is_fallback(get_message(n))) << n;
    EXPECT_FALSE(message_file.open);
}

// The fallback is handed out whole each time, whatever a display did to the last copy.
TEST_P(MessageFiles, FallbackRecordIsFreshEachTime) {
    std::uint8_t* r = get_message(-1);
    r[1] = 99;
    EXPECT_EQ(fetched(get_message(-1)), fallback_record);
}

// Messages 0-14 beyond the 10000 resident bytes are not whole in the store: the buffer keeps
// what it held.
TEST_P(MessageFiles, ResidentMessagesCutByTheLimitAreNotCopied) {
    for (int n = 0; n <= 15; ++n) messages[n].text = std::string(900, static_cast<char>('a' + n));
    start(build_message_file(messages));
    ASSERT_EQ(text_store.resident_end - text_store.base + 1, 10000u);
    for (int n = 0; n < 15; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(fetched(get_message(2)), record(messages[2]));
        // Record n ends with the separator at 904 (n + 1) from message 0's.
        const bool whole = 904 * (n + 1) + 1 <= 10000;
        EXPECT_EQ(copy_resident_message(n), whole ? 1 : 0);
        EXPECT_EQ(fetched(get_message(n)), record(messages[whole ? n : 2]));
    }
}

// A 0 among width, height and flags is the record's own byte, not its end: the record, from
// the file or the resident copy, runs to the first NUL of its text, and the records after it
// are found as usual.
TEST_P(MessageFiles, ZeroHeaderBytesBelongToTheRecord) {
    std::map<int, test_message> zeros = messages_named("zero");
    zeros[3] = {20, 1, 0, "resident, flags 0"};
    zeros[7] = {0, 0, 0, "resident, all 0"};
    zeros[200] = {0, 2, 4, "width 0"};
    zeros[229] = {30, 0, 4, "height 0"};
    zeros[300] = {0, 0, 0, "all 0"};
    start(build_message_file(zeros));
    const auto whole_record = [](const std::uint8_t* r) {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(r + 4, 0, 65535));
        return std::string(reinterpret_cast<const char*>(r), static_cast<std::size_t>(end - r + 1));
    };
    for (const int n : {2, 3, 4, 6, 7, 8, 14, 200, 229, 300}) {
        SCOPED_TRACE(n);
        const std::uint8_t* r = get_message(n);
        EXPECT_EQ(r, buffers.message_buffer);
        EXPECT_EQ(whole_record(r), record(zeros[n]));
    }
}

struct bad_file_case {
    const char* what;
    std::string file;
    int number;
    bool fallback;
    bool read_failed;
};

// Message files nobody should meet, behind a sound resident part: each gives the fallback
// record or its report, never a crash.
TEST_P(MessageFiles, BadMessageFilesGiveTheFallback) {
    const std::string good = file;
    const std::size_t entry_200 = 44 + 5 * 200;
    auto with_entry = [&](int n, const std::string& digits) {
        std::string f = good;
        f.replace(44 + 5 * static_cast<std::size_t>(n), 4, digits);
        return f;
    };
    std::string no_separators = good.substr(0, offset_of(200) + 1) + std::string(500, 'y');
    std::string long_run =
        good.substr(0, offset_of(200) + 1) + std::string(3000, 'y') + std::string(1, '\0');
    // Entry 4 names the run of NULs in the file's header: a record whose width, height and
    // flags are 0 (the display brings them into range) and whose text is empty.
    std::string nul_record = with_entry(200, "0004");
    const bad_file_case cases[] = {
        {"truncated inside its index, entry cut off", good.substr(0, entry_200 + 2), 200, true,
         true},
        {"truncated inside its index, record missing", good.substr(0, entry_200 + 10), 200, true,
         false},
        {"non-hexadecimal entry", with_entry(200, "ZZZZ"), 200, true, false},
        {"entry 0", with_entry(200, "0000"), 200, true, false},
        // Read as 4: the record of NULs below.
        {"entry with a hexadecimal start", with_entry(200, "4ZZZ"), 200, false, false},
        {"offset past the end", with_entry(200, "FFF0"), 200, true, false},
        {"record without a final separator", no_separators, 200, true, false},
        {"record longer than the buffer", long_run, 200, true, false},
        {"a record of NULs only", nul_record, 200, false, false},
        {"a file ending inside a record's header", good.substr(0, offset_of(200) + 3), 200, true,
         false},
        {"an empty file", "", 200, true, true},
        // Its entry, computed in 16 bits, lies at 32807: past this file's end.
        {"highest number", good, 32767, true, true},
        {"a record that is sound", good, 300, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        replace_file(c.file);
        reports = report_log{};
        const std::uint8_t* r = get_message(c.number);
        EXPECT_EQ(is_fallback(r), c.fallback);
        EXPECT_EQ(reports.shown,
                  c.read_failed ? std::vector<int>{message_read_failed} : std::vector<int>{});
        EXPECT_FALSE(message_file.busy);
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, MessageFiles, ::testing::Values(0, 8), [](const auto& info) {
    return info.param == 0 ? std::string("conventional") : std::string("expanded");
});

} // namespace

// The setting strings of the global record: replaced all together within their 156-byte block
// or not at all, every search bounded by the block, and the printer types as their texts read.
#include "message_file_builder.h"
#include "setting_block.h"
#include "task_fixture.h"

#include "platform/bios_keyboard.h"
#include "screen/message_display.h"
#include "screen/screen_output.h"
#include "store/settings_records.h"
#include "tasks/modem_setup.h"
#include "tasks/printer_setup.h"
#include "tasks/setting_strings.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer;
using namespace qv::installer::store;
using namespace qv::installer::tasks;
using namespace qv::test;

namespace {

constexpr std::size_t block_start = 240;
constexpr std::size_t block_end = 396;
constexpr std::size_t block_bytes = block_end - block_start;

TEST(SettingStrings, ReplacementsKeepTheOtherStringsInOrder) {
    struct replace_case {
        const char* name;
        strings13 before;
        std::vector<std::pair<int, std::string>> texts;
        bool stored;
    };
    const strings13 numbered = numbered_strings();
    strings13 long_first = numbered;
    long_first[0] = std::string(100, 'x'); // 101 + 9 * 3 + 3 * 4 = 140 bytes used
    strings13 empty{};
    const std::vector<replace_case> cases = {
        {"three printer strings into the empty block",
         empty,
         {{8, "\\027(s3B"}, {9, "\\027&dD"}, {10, "\\027(s0B\\027&d@"}},
         true},
        {"a string grows in the middle", numbered, {{5, "a longer text"}}, true},
        {"a string shrinks to nothing", numbered, {{0, ""}}, true},
        {"the last string", numbered, {{12, "end"}}, true},
        {"the same string twice: the last text counts", numbered, {{3, "one"}, {3, "two"}}, true},
        // 140 - 2 + 18 = 156: every byte of the block in use.
        {"exactly the block", long_first, {{7, std::string(18, 'y')}}, true},
        {"one byte past the block", long_first, {{7, std::string(19, 'y')}}, false},
        // Each alone would fit; together they do not, and neither is stored.
        {"two that fit alone but not together",
         long_first,
         {{8, std::string(15, 'a')}, {9, std::string(15, 'b')}},
         false},
        {"string 13 does not exist", numbered, {{13, "x"}}, false},
        {"a negative number", numbered, {{-1, "x"}}, false},
    };
    for (const replace_case& c : cases) {
        SCOPED_TRACE(c.name);
        global_record rec = record_with(c.before);
        std::vector<setting_text> texts;
        strings13 after = c.before;
        for (const auto& [number, text] : c.texts) {
            texts.push_back({number, text});
            if (c.stored) after[static_cast<std::size_t>(number)] = text;
        }
        EXPECT_EQ(replace_setting_strings(rec, texts), c.stored);
        EXPECT_EQ(rec, record_with(after)) << "all of them or none";
        for (std::size_t k = 0; k < after.size(); ++k)
            EXPECT_EQ(find_setting_string(rec, static_cast<int>(k)), after[k]) << k;
    }
}

TEST(SettingStrings, ShrinkingClearsTheBytesTheStringsLeft) {
    strings13 before = numbered_strings();
    before[1] = std::string(50, 'q');
    global_record rec = record_with(before);
    const setting_text texts[] = {{1, "q"}};
    ASSERT_TRUE(replace_setting_strings(rec, texts));
    strings13 after = before;
    after[1] = "q";
    EXPECT_EQ(rec, record_with(after)) << "no old bytes are left behind the thirteenth NUL";
}

// A block without thirteen NULs is not one this installer wrote: it is refused untouched, and
// nothing beyond the block is read or counted as a NUL. The record lies alone on the heap so
// that the sanitizer build catches a search that runs past it.
TEST(SettingStrings, BlockWithoutThirteenStringsIsRefused) {
    struct bad_block {
        const char* name;
        int nuls; // NULs at the start of the block, the rest filled
        std::uint8_t fill;
        std::uint8_t tail; // bytes 396 and 397, behind the block
    };
    for (const bad_block c :
         {bad_block{"no NUL at all", 0, 'x', 'x'}, bad_block{"twelve NULs", 12, 'x', 'x'},
          bad_block{"twelve NULs, the record's last bytes 0", 12, 'x', 0},
          bad_block{"no NUL, the record's last bytes 0", 0, 0xFF, 0}}) {
        SCOPED_TRACE(c.name);
        auto rec = std::make_unique<global_record>(builtin_global_record());
        for (std::size_t at = block_start; at < block_end; ++at)
            (*rec)[at] = at < block_start + static_cast<std::size_t>(c.nuls) ? 0 : c.fill;
        (*rec)[396] = c.tail;
        (*rec)[397] = c.tail;
        const global_record before = *rec;
        const setting_text texts[] = {{8, "x"}};
        EXPECT_FALSE(replace_setting_strings(*rec, texts));
        EXPECT_EQ(*rec, before);
        EXPECT_FALSE(find_setting_string(*rec, 0).has_value());
        EXPECT_FALSE(find_setting_string(*rec, 12).has_value());
    }
}

TEST(SettingStrings, ThirteenthNulOnTheBlocksLastByteIsAWholeBlock) {
    global_record rec = builtin_global_record();
    for (std::size_t at = block_start; at < block_end; ++at) rec[at] = 'z';
    for (std::size_t k = 0; k < 12; ++k) rec[block_start + k] = 0; // strings 0-11 empty
    rec[block_end - 1] = 0; // string 12 of 143 'z' ends on the block's last byte
    EXPECT_EQ(find_setting_string(rec, 12), std::string(block_bytes - 13, 'z'));
    const setting_text texts[] = {{12, "short"}};
    EXPECT_TRUE(replace_setting_strings(rec, texts));
    strings13 after{};
    after[12] = "short";
    EXPECT_EQ(rec, record_with(after));
}

// The texts read as the printer's manual writes them: a backslash and three digits are four
// characters, not a control byte.
TEST(PrinterTypes, TextsAreStoredAsWritten) {
    struct type_case {
        std::uint8_t key;
        const char* bold_on;
        const char* underline_on;
        const char* both_off;
        std::uint16_t page_length;
    };
    const type_case expected[] = {
        {'A', "\\027E", "\\027-1", "\\027-0\\027F", 66},
        {'B', "\\027\\031", "\\015", "\\027\\032\\014", 66},
        {'C', "\\027H", "\\027C", "\\027I\\027D", 66},
        {'D', "\\027K3", "\\027I", "\\027M\\027J", 66},
        {'J', "\\027(s3B", "\\027&dD", "\\027(s0B\\027&d@", 60},
        {'K', "\\027(s7B", "\\027&dD", "\\027(s0B\\027&d@", 60},
        {'L', "\\027[1m", "\\027[4m\\027[0;3;10;0;0;0%u", "\\027[22m\\027[24m\\027[%u", 60},
        {'M', "@FONT COURR10B;", "@ULON;", "@FONT COURR10;@ULOFF;", 60},
        {'Q', "\\027(s1B", "\\027&dD", "\\027(s0B\\027&d@", 60},
        {'R', "\\027(s3B", "\\027&d1D", "\\027(s0B\\027&d@", 60},
        {'S', "\\027d\\001\\000", "\\027-\\001", "\\027e\\001\\000\\027-\\000", 60},
    };
    EXPECT_EQ(std::size(printer_types), std::size(expected));
    for (const type_case& c : expected) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
        const printer_type* type = find_printer_type(c.key);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->bold_on, c.bold_on);
        EXPECT_EQ(type->underline_on, c.underline_on);
        EXPECT_EQ(type->both_off, c.both_off);
        EXPECT_EQ(type->page_length, c.page_length);
    }
    EXPECT_EQ(find_printer_type('A')->bold_on.size(), 5u) << "\\, 0, 2, 7 and E";
    for (int key :
         std::initializer_list<int>{'E', 'F', 'G', 'H', 'I', 'N', 'O', 'P', 'T', 'U', 'V',
                                    'W', 'X', 'Y', 'Z', 'a', 'j', '1', ' ', 0,   27,  255})
        EXPECT_EQ(find_printer_type(static_cast<std::uint8_t>(key)), nullptr) << key;
}

TEST(ModemTexts, SevenTextsForStringsOneToSeven) {
    const std::vector<std::string> expected = {
        "ATM1 S11=60 S0=0!", "", "ATDT", ";", "ATDT1", ";", "ATH0"};
    ASSERT_EQ(std::size(modem_texts), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(modem_texts[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(modem_texts[i].text, expected[i]);
    }
}

// On the record held in memory, a refusal is reported with message 188 and changes nothing.
struct HeldSettingStrings : ::testing::Test {
    temp_dir drive;

    void SetUp() override {
        std::map<int, test_message> messages = resident_messages();
        messages[message_no_room] = {20, 1, 4, "No room left"};
        start_on_message_drive(drive.path, messages);
        screen::message_display.messages_enabled = true;
    }
};

TEST_F(HeldSettingStrings, RefusalShowsMessage188AndKeepsTheRecord) {
    strings13 before = numbered_strings();
    before[0] = std::string(100, 'x'); // 140 bytes used, 16 left
    settings.global = record_with(before);
    const global_record held = settings.global;
    // The error box waits for Esc and passes over the key before it; the one behind stays.
    for (std::uint16_t word : {key_word_a, key_word_esc, key_word_b}) keyboard_push(word);
    EXPECT_EQ(set_setting_string(8, std::string(20, 'b')), 0);
    EXPECT_EQ(settings.global, held);
    std::uint16_t waiting = 0;
    ASSERT_TRUE(bios_key_peek(waiting));
    EXPECT_EQ(waiting, key_word_b) << "the box of message 188 took the keys up to its Esc";

    EXPECT_EQ(set_setting_string(8, "b"), 1);
    ASSERT_TRUE(bios_key_peek(waiting));
    EXPECT_EQ(waiting, key_word_b) << "a stored string shows nothing and reads no key";
    before[8] = "b";
    EXPECT_EQ(settings.global, record_with(before));
}

} // namespace

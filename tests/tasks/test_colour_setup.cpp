// The colour set-up: the rules behind its keys, the editor over the virtual PC with a small
// message file and SCREEN on drive C:, and the save into SCREEN.
#include "message_file_builder.h"
#include "task_fixture.h"

#include "platform/bios_keyboard.h"
#include "platform/bios_video.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/screen_output.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "tasks/colour_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer;
using namespace qv::installer::store;
using namespace qv::installer::tasks;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// A key nobody asks for: left in the ring, it shows that the keys before it were all read.
constexpr std::uint16_t key_word_mark = key_word_z;

void push_keys(const std::vector<std::uint16_t>& words) {
    for (std::uint16_t w : words) ASSERT_TRUE(keyboard_push(w));
}

std::uint16_t key(char c) {
    return static_cast<std::uint8_t>(c);
}

// Sets numbered from 1: each record's bytes 0-15 are n * 16 + i, bytes 16-31 0xA0 + i.
std::string screen_file(int sets) {
    std::string out;
    for (int n = 1; n <= sets; ++n)
        for (int i = 0; i < 32; ++i)
            out += static_cast<char>(i < 16 ? (n * 16 + i) & 0xFF : 0xA0 + i - 16);
    return out;
}

std::string record_of(const std::string& file, int n) {
    return file.substr(static_cast<std::size_t>(n - 1) * 32, 32);
}

// The colour set as it stands now, as the save writes bytes 0-15.
std::string colour_bytes() {
    std::string out;
    for (int i = 0; i < 16; ++i) out += static_cast<char>(colour_attribute(i));
    return out;
}

TEST(ColourRules, Normalisation) {
    struct rule_case {
        int element;
        std::uint8_t value;
        bool keep_blue;
        std::uint8_t expected;
    };
    const rule_case cases[] = {
        {245, 0x7F, false, 0x0F}, // frame: the background goes black
        {247, 0x17, true, 0x07},  // ... also with keep_blue
        {249, 0x9E, false, 0x0E}, // blink dropped too
        {244, 0x71, false, 0x01}, // text, blue on white: the background goes black
        {244, 0x14, false, 0x17}, // text on blue: the foreground goes white
        {246, 0x1C, false, 0x1F}, // ... intensity stays
        {248, 0x11, false, 0x01}, // blue on blue: black background first, then nothing to do
        {244, 0x14, true, 0x14},  // keep_blue: neither rule
        {244, 0x71, true, 0x71},  {244, 0xF4, false, 0x74}, // no blue: only blink goes
        {250, 0x11, false, 0x11},                           // elements without a rule
        {251, 0x70, false, 0x70}, {254, 0x12, false, 0x12},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.element) + " " + std::to_string(c.value));
        EXPECT_EQ(normalised_attribute(c.value, c.element, c.keep_blue), c.expected);
    }
}

TEST(ColourRules, CombinationsAndCycles) {
    struct combination_case {
        std::uint8_t value;
        std::uint8_t expected;
        bool wrapped;
    };
    const combination_case combinations[] = {
        {0x07, 0x10, false}, {0x0F, 0x18, false}, // intensity survives
        {0x00, 0x01, false}, {0x11, 0x20, false}, // first entry not below 11 is 17
        {0x75, 0x76, false}, {0x76, 0x01, true},
        {0x77, 0x01, true},  {0x7E, 0x09, true}, // 76 with intensity: 01 with intensity
        {0xF0, 0x71, false},                     // blink is not kept
    };
    for (const combination_case& c : combinations) {
        SCOPED_TRACE(int(c.value));
        bool wrapped = !c.wrapped;
        EXPECT_EQ(next_combination(c.value, wrapped), c.expected);
        EXPECT_EQ(wrapped, c.wrapped);
    }
    const std::pair<std::uint8_t, std::uint8_t> mono[] = {{0x07, 0x70}, {0x70, 0x0F}, {0x0F, 0x00},
                                                          {0x00, 0x78}, {0x78, 0x07}, {0x1E, 0x0F}};
    for (auto [value, expected] : mono) EXPECT_EQ(next_mono_attribute(value), expected) << +value;
    EXPECT_EQ(next_foreground(0x9F), 0x98); // 7 + 1 wraps; intensity, background and blink stay
    EXPECT_EQ(next_foreground(0x12), 0x13);
    EXPECT_EQ(next_background(0xF9), 0x89);
    EXPECT_EQ(next_background(0x2A), 0x3A);
}

TEST(ColourRules, ElementWords) {
    reset_installer();
    for (int element = 244; element <= 254; ++element)
        EXPECT_EQ(colour_element_attribute(element),
                  &settings.local[local_colour_word(static_cast<std::size_t>(element - 240))]);
    EXPECT_EQ(colour_element_attribute(243), colour_element_attribute(255));
    EXPECT_EQ(colour_element_attribute(243), &colour_setup.scratch);
}

std::map<int, test_message> colour_messages() {
    std::map<int, test_message> messages = resident_messages();
    messages[message_colour_keys] = {20, 2, 4, "Colour keys"};
    messages[message_sample_window] = {20, 2, 4, "Sample"};
    messages[message_save_set] = {20, 1, 4, "Save the set"};
    messages[message_factory_set] = {30, 1, 4, "Factory sets are kept"};
    messages[147] = {20, 1, 4, "Cannot open"};
    for (int n = first_colour_element; n <= last_colour_element; ++n)
        messages[n] = {20, 1, 4, "Element " + std::to_string(n)};
    return messages;
}

struct ColourSetup : ::testing::Test {
    temp_dir drive;

    void start(const std::map<int, test_message>& messages, int sets) {
        if (sets > 0)
            write_file(drive.path / "SCREEN", screen_file(sets));
        else
            fs::remove(drive.path / "SCREEN");
        start_on_message_drive(drive.path, messages);
        screen::message_display.messages_enabled = true;
    }
    void SetUp() override { start(colour_messages(), 8); }

    std::string screen_now() const { return read_file(drive.path / "SCREEN"); }
    // The mark key is the next one waiting: every key before it was read.
    static void expect_keys_used() { EXPECT_EQ(screen::read_key(), 'z'); }
};

TEST_F(ColourSetup, MonochromeScreenRefusesColourKeys) {
    struct display_case {
        std::uint8_t mode;
        std::uint8_t expected; // element 244 from 07 after & * C I M
    };
    // & 00, * 10 (normalised to 17), C 20, I 28, M 0F; on mono only I 0F and M 00 act.
    for (const display_case c : {display_case{3, 0x0F}, display_case{7, 0x00}}) {
        SCOPED_TRACE(int(c.mode));
        start(colour_messages(), 8);
        bios_set_video_mode(c.mode);
        const std::string before = screen_now();
        // Esc saves, as I and M changed the set; Esc at the set number saves nothing.
        push_keys({key('&'), key('*'), key('C'), key('I'), key('M'), key_word_esc, key_word_esc,
                   key_word_mark});
        setup_colours();
        EXPECT_EQ(colour_attribute(4), c.expected);
        EXPECT_EQ(colour_sets.colour_display, c.mode == 3);
        EXPECT_TRUE(colour_setup.changed);
        EXPECT_EQ(screen_now(), before);
        expect_keys_used();
    }
}

TEST_F(ColourSetup, AmpersandAndStarAreChangesThatEscOffersToSave) {
    const std::string before = screen_now();
    // Esc asks the set number as after C, I and M; Esc there leaves without saving.
    push_keys({key('&'), key('*'), key_word_esc, key_word_esc, key_word_mark});
    setup_colours();
    EXPECT_TRUE(colour_setup.changed);
    // 07: & 00, * 10, which the blue rule makes 17 at the next pass; the change stays.
    EXPECT_EQ(colour_attribute(4), 0x17);
    EXPECT_EQ(screen_now(), before);
    expect_keys_used(); // the set-number prompt took the second Esc
}

TEST_F(ColourSetup, FrameAndTextRulesAtTheNextPass) {
    struct pass_case {
        std::vector<std::uint16_t> keys; // after moving to element 245
        std::uint8_t frame;              // word 5, built-in 07
    };
    const pass_case cases[] = {
        {{key('*')}, 0x07},           // white on blue comes back on black
        {{key('!'), key('*')}, 0x17}, // free edit keeps it
    };
    for (const pass_case& c : cases) {
        start(colour_messages(), 8);
        push_keys({key_word_down});
        push_keys(c.keys);
        // The second Esc declines the save that the change offers.
        push_keys({key_word_up, key_word_up, key_word_esc, key_word_esc, key_word_mark});
        setup_colours();
        EXPECT_EQ(colour_attribute(5), c.frame);
        EXPECT_EQ(colour_setup.element, 244) << "Up at 244 does not move";
        expect_keys_used();
    }
}

TEST_F(ColourSetup, SampleWindowsComeAndGo) {
    const store_pos end_before = text_store.store_end;
    push_keys({key_word_esc});
    setup_colours();
    EXPECT_EQ(text_store.store_end, end_before) << "the sample windows are taken away";
    // Run after run the store ends where it did.
    push_keys({key('N'), key_word_mark, key_word_esc});
    setup_colours();
    EXPECT_EQ(text_store.store_end, end_before);
    EXPECT_EQ(store_get_byte(end_before), 0);
}

TEST_F(ColourSetup, MissingOrOverlongSampleEndsTheTask) {
    struct sample_case {
        const char* what;
        bool present;
        std::size_t text_bytes;
        std::uint8_t flags = 4;
    };
    // A window in the store has no 0 in its header: a sample with one is not made a window.
    for (const sample_case c :
         {sample_case{"missing", false, 0}, sample_case{"too long", true, 1800},
          sample_case{"flags 0", true, 20, 0}}) {
        SCOPED_TRACE(c.what);
        std::map<int, test_message> messages = colour_messages();
        messages.erase(message_sample_window);
        if (c.present)
            messages[message_sample_window] = {78, 21, c.flags, std::string(c.text_bytes, 'x')};
        start(messages, 8);
        // Whatever the edit buffer holds must not become sample windows.
        std::fill_n(buffers.message_buffer, buffers.message_size, std::uint8_t{'m'});
        const store_pos end_before = text_store.store_end;
        push_keys({key_word_esc, key_word_mark});
        setup_colours();
        EXPECT_EQ(text_store.store_end, end_before);
        expect_keys_used(); // the Esc answered the report; no key loop ran
    }
}

struct save_case {
    const char* what;
    int sets;
    std::uint16_t current;
    bool allow_factory;
    std::vector<std::uint16_t> keys;
    int result;
    std::uint16_t number_after;
    int written; // the set whose bytes 0-15 are the colour set; 0 for none
};

TEST_F(ColourSetup, SaveProposalsAndRange) {
    const save_case cases[] = {
        {"1 proposes 9", 8, 1, false, {key_word_enter}, 1, 9, 9},
        {"3 is refused", 8, 1, false, {key('3'), key_word_enter, key_word_esc}, 0, 3, 0},
        // The proposal lies in the range the prompt states: 9 without %.
        {"8 proposes 9", 8, 8, false, {key_word_enter}, 1, 9, 9},
        {"8 typed is refused", 8, 8, false, {key('8'), key_word_enter, key_word_esc}, 0, 8, 0},
        {"12 of 8 sets proposes 9", 8, 12, true, {key_word_enter}, 1, 9, 9},
        {"Esc keeps the number", 8, 1, false, {key_word_esc}, 0, 1, 0},
        {"10 sets offer up to 11", 10, 9, false, {key('9'), key('9'), key_word_enter}, 1, 11, 11},
        {"16 sets offer up to 16", 20, 9, false, {key('9'), key('9'), key_word_enter}, 1, 16, 16},
        {"0 is brought to 1", 8, 9, true, {key('0'), key_word_enter}, 1, 1, 1},
        {"factory set with %", 8, 3, true, {key_word_enter}, 1, 3, 3},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.what);
        start(colour_messages(), c.sets);
        colour_sets.number = c.current;
        const std::string before = screen_now();
        push_keys(c.keys);
        push_keys({key_word_mark});
        EXPECT_EQ(save_colour_set(c.allow_factory), c.result);
        expect_keys_used();
        EXPECT_EQ(colour_sets.number, c.number_after);
        const std::string after = screen_now();
        if (c.written == 0) {
            EXPECT_EQ(after, before);
            continue;
        }
        const auto sets = static_cast<int>(after.size() / 32);
        EXPECT_EQ(sets, std::max(c.sets, c.written));
        for (int n = 1; n <= sets; ++n) {
            SCOPED_TRACE(n);
            const std::string record = record_of(after, n);
            if (n != c.written) {
                EXPECT_EQ(record, record_of(before, n));
                continue;
            }
            EXPECT_EQ(record.substr(0, 16), colour_bytes());
            EXPECT_EQ(record[0], 2) << "made on a colour screen";
            // The reserved bytes as they were; a new record at the end has zeros there.
            EXPECT_EQ(record.substr(16),
                      n <= c.sets ? record_of(before, n).substr(16) : std::string(16, '\0'));
        }
    }
}

TEST_F(ColourSetup, MonochromeSaveMarksTheSet) {
    colour_sets.colour_display = false;
    colour_sets.number = 9;
    push_keys({key_word_enter});
    ASSERT_EQ(save_colour_set(false), 1);
    EXPECT_EQ(record_of(screen_now(), 9)[0], 0);
    EXPECT_EQ(record_of(screen_now(), 9).substr(1, 15), colour_bytes().substr(1));
}

TEST_F(ColourSetup, MissingScreenIsNeverCreated) {
    start(colour_messages(), 0);
    colour_sets.number = 9;
    push_keys({key_word_esc, key_word_mark}); // the Esc answers message 147
    EXPECT_EQ(save_colour_set(false), 0);
    expect_keys_used();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive.path))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"MENU.WD"});
}

} // namespace

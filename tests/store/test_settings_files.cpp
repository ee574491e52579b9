#include "installer_fixture.h"
#include "read_fault.h"

#include "hostdos/dos_files.h"
#include "platform/bios_keyboard.h"
#include "platform/dos_file_io.h"
#include "screen/screen_output.h"
#include "screen/status_line.h"
#include "store/file_slot.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/user_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

std::string record_bytes(const std::uint8_t* rec, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(rec), size);
}

// Colour set n (1-based) of a test SCREEN file: byte i of record n is n * 16 + i, and the
// reserved half is 0xEE.
std::string screen_file(std::size_t bytes) {
    std::string file(bytes, '\0');
    for (std::size_t at = 0; at < bytes; ++at) {
        // The set number comes from the 32-byte record an offset falls in: offset 68 is in set 68
        // / 32 + 1 = 3 at byte 4, so it holds 3 * 16 + 4 = 52.
        std::size_t set = at / 32 + 1;
        std::size_t i = at % 32;
        file[at] = static_cast<char>(i < 16 ? set * 16 + i : 0xEE);
    }
    return file;
}

// The value screen_file stores for this byte. For set 16 the sum passes 255 and wraps in both
// places, so byte i is simply i.
std::uint8_t set_byte(int set, int i) {
    return static_cast<std::uint8_t>(set * 16 + i);
}

// Queues plain characters with a scan code of 0. A key the queue refuses fails the test at once,
// since later checks depend on which keys are left.
void push_keys(const std::string& keys) {
    for (char c : keys) ASSERT_TRUE(keyboard_push(static_cast<std::uint8_t>(c)));
}

struct SettingsFiles : ::testing::Test {
    temp_dir drive;

    void SetUp() override { mount(""); }

    // The options are passed on to the drive, as ",ro" or ",free=1". The name NORM makes the local
    // settings file NORM.LA. The status row is filled with dots so that a test can tell an
    // untouched row from one that was written or blanked.
    void mount(const std::string& options) {
        reset_installer_on_drive(drive.path, options);
        set_settings_name("NORM");
        fill_cells(status_row, 1, screen_columns, '.', 7);
    }

    // A loaded set that needs no correction, so that a local settings read touches nothing else.
    static void mark_set_loaded(std::uint16_t number) {
        set_record_word(settings.local, local_loaded_set, number);
    }

    // Fills the drive of limited space so that `room` bytes stay free.
    static void leave_room(std::size_t kilobytes, std::size_t room) {
        int handle = file_create("C:\\FILLER");
        ASSERT_GT(handle, 0);
        // For 1 kilobyte and a room of 69 this is 1024 - 69 = 955 bytes. The room must not exceed
        // the kilobytes, or the unsigned subtraction wraps, and the length must fit the 16-bit
        // count given to file_write.
        std::string bytes(kilobytes * 1024 - room, 'f');
        ASSERT_EQ(file_write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             static_cast<std::uint16_t>(bytes.size())),
                  static_cast<long>(bytes.size()));
        file_close(handle);
    }

    // Lists the host directory itself, so leftovers such as a hold file show up too. Sorted,
    // because directory iteration has no fixed order.
    std::vector<std::string> drive_listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(drive.path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The path stands in parentheses with a blank before it, starting at column 2. The blank in column
// 1 is checked separately: it was a dot after mounting, so it proves that the row was rewritten
// from its start.
void expect_path_reported(const std::string& path) {
    std::string shown = " (" + path + ")";
    EXPECT_EQ(row_text(status_row, 2, static_cast<int>(shown.size())), shown);
    EXPECT_EQ(row_text(status_row, 1, 1), " ");
}

bool title_shown() {
    return row_text(status_row, 1, static_cast<int>(std::strlen(installer_title))) ==
           installer_title;
}

// The lengths are one byte to either side of the 138-byte record, an empty file and exactly two
// records. An empty file is refused like the others and is not treated as missing, so local_is_new
// stays false.
TEST_F(SettingsFiles, LocalSettingsOfWrongLengthAreRefused) {
    for (std::size_t length : {137u, 139u, 0u, 276u}) {
        SCOPED_TRACE(length);
        mount("");
        // Without a usable set number the load would go on to correct the colour set, which could
        // change the record and the status row that are compared below.
        mark_set_loaded(1);
        set_record_word(settings.local, local_window_width, 55);
        const local_record before = settings.local;
        write_file(drive.path / "NORM.LA", std::string(length, '\xAA'));

        EXPECT_EQ(load_local_settings(), 0);
        EXPECT_EQ(settings.local, before);
        EXPECT_FALSE(settings.local_is_new);
        expect_path_reported("C:\\NORM.LA");
    }
}

TEST_F(SettingsFiles, LocalSettingsOfTheRightLengthAreTakenWhole) {
    local_record file = builtin_local_record();
    // A pattern that differs from byte to byte, wrapping at 256 (byte 37 is 259 - 256 = 3), shows
    // a shifted or partial copy. The set number and check word are written after it, as the fill
    // would overwrite them.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7);
    set_record_word(file, local_loaded_set, 9); // usable everywhere: no colour load
    set_record_word(file, local_check, local_check_word);
    write_file(drive.path / "NORM.LA", record_bytes(file.data(), file.size()));
    EXPECT_EQ(load_local_settings(), 1);
    EXPECT_EQ(settings.local, file);

    // Another check word: used as read, but reported in the result.
    set_record_word(file, local_check, 1234);
    write_file(drive.path / "NORM.LA", record_bytes(file.data(), file.size()));
    EXPECT_EQ(load_local_settings(), 0);
    EXPECT_EQ(settings.local, file);
    // The dots have survived both loads: a wrong check word shows in the result alone and puts no
    // path on the status row.
    EXPECT_EQ(row_text(status_row), std::string(80, '.'));
}

// A missing file still counts as a successful load: the record in memory stays, the path is
// reported, and local_is_new is what lets the later save create the file without asking.
TEST_F(SettingsFiles, MissingLocalSettingsAreWrittenLaterWithoutAQuestion) {
    mark_set_loaded(1);
    const local_record before = settings.local;
    EXPECT_EQ(load_local_settings(), 1);
    EXPECT_TRUE(settings.local_is_new);
    EXPECT_EQ(settings.local, before);
    expect_path_reported("C:\\NORM.LA");

    // A question would take this key.
    push_keys("N");
    // Changed after the load, so the file compared below has to come from the record as it stands
    // at the save.
    set_record_word(settings.local, local_window_height, 21);
    EXPECT_EQ(save_local_settings(), 1);
    EXPECT_TRUE(keyboard_has_key());
    EXPECT_FALSE(settings.local_is_new);
    EXPECT_EQ(read_file(drive.path / "NORM.LA"),
              record_bytes(settings.local.data(), settings.local.size()));
    EXPECT_EQ(drive_listing(), std::vector<std::string>{"NORM.LA"});
}

// The flag follows the latest load: the first finds no file and sets it, the second finds one and
// clears it.
TEST_F(SettingsFiles, LocalSettingsAreNewOnlyWhileMissing) {
    mark_set_loaded(1);
    load_local_settings();
    EXPECT_TRUE(settings.local_is_new);
    local_record file = settings.local;
    write_file(drive.path / "NORM.LA", record_bytes(file.data(), file.size()));
    EXPECT_EQ(load_local_settings(), 1);
    EXPECT_FALSE(settings.local_is_new);
}

TEST_F(SettingsFiles, LocalSettingsDeletedAfterReadingAreAskedFor) {
    mark_set_loaded(1);
    // No load has found the file missing, so the save has no leave to create it and must ask. The
    // N is taken by that question, in contrast to the test for a missing file above.
    EXPECT_FALSE(settings.local_is_new);
    push_keys("N");
    EXPECT_EQ(save_local_settings(), 0);
    EXPECT_FALSE(keyboard_has_key());
    EXPECT_TRUE(drive_listing().empty());
    EXPECT_TRUE(title_shown());
}

// The last key in each string gives the answer, and the keys before it must be swallowed: in "q7Y"
// the q and the 7 answer nothing and the Y confirms. Esc counts as a no.
struct ask_case {
    const char* keys;
    bool created;
};

TEST_F(SettingsFiles, MissingGlobalSettingsAreCreatedOnlyWhenConfirmed) {
    const ask_case cases[] = {
        {"Y", true}, {"y", true}, {"N", false}, {"n", false}, {"\x1b", false}, {"q7Y", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        mount("");
        set_record_word(settings.global, global_edit_size, 4000);
        push_keys(c.keys);
        EXPECT_EQ(save_global_settings(), c.created ? 1 : 0);
        EXPECT_FALSE(keyboard_has_key());
        EXPECT_TRUE(title_shown());
        if (c.created) {
            EXPECT_EQ(drive_listing(), std::vector<std::string>{"GLOBAL.GA"});
            EXPECT_EQ(read_file(drive.path / "GLOBAL.GA"),
                      record_bytes(settings.global.data(), settings.global.size()));
        } else {
            EXPECT_TRUE(drive_listing().empty());
        }
        // Removes what a confirmed case created; otherwise the next case would find the file and
        // never be asked.
        for (const auto& entry : fs::directory_iterator(drive.path)) fs::remove(entry.path());
    }
}

TEST_F(SettingsFiles, ExistingGlobalSettingsAreRewrittenThroughTheHoldFile) {
    write_file(drive.path / "GLOBAL.GA", std::string(398, 'o'));
    // A hold file left behind must neither block the rewrite nor leak its text into the target,
    // and it must be gone at the end.
    write_file(drive.path / "HOLD$$$$", "stale hold file of an earlier failure");
    set_record_word(settings.global, global_message_size, 2000);
    EXPECT_EQ(save_global_settings(), 1);
    EXPECT_FALSE(keyboard_has_key());
    EXPECT_EQ(read_file(drive.path / "GLOBAL.GA"),
              record_bytes(settings.global.data(), settings.global.size()));
    EXPECT_EQ(drive_listing(), std::vector<std::string>{"GLOBAL.GA"});
}

// Four loads in a fixed order, each starting from what the one before left: a whole file, a wrong
// check word, a file one byte short, and no file. The wrong check word gives 0 but its record is
// still taken; the short file gives 0 and changes nothing; the missing file gives 1 and reports
// its path.
TEST_F(SettingsFiles, GlobalSettingsAreReadOnlyWhenWhole) {
    global_record file = builtin_global_record();
    set_record_word(file, global_edit_size, 12345);
    write_file(drive.path / "GLOBAL.GA", record_bytes(file.data(), file.size()));
    EXPECT_EQ(load_global_settings(), 1);
    EXPECT_EQ(settings.global, file);

    set_record_word(file, global_check, 0);
    write_file(drive.path / "GLOBAL.GA", record_bytes(file.data(), file.size()));
    EXPECT_EQ(load_global_settings(), 0);
    EXPECT_EQ(settings.global, file);

    const global_record before = settings.global;
    write_file(drive.path / "GLOBAL.GA", record_bytes(file.data(), 397));
    EXPECT_EQ(load_global_settings(), 0);
    EXPECT_EQ(settings.global, before);
    expect_path_reported("C:\\GLOBAL.GA");

    fs::remove(drive.path / "GLOBAL.GA");
    // The short file has just put this same path on the row. Without the refill the check for the
    // missing file would pass on that old text.
    fill_cells(status_row, 1, screen_columns, '.', 7);
    // Drops the values taken from the earlier file, so the comparison after the load shows that a
    // missing file leaves the built-in record alone.
    settings.global = builtin_global_record();
    EXPECT_EQ(load_global_settings(), 1);
    EXPECT_EQ(settings.global, builtin_global_record());
    expect_path_reported("C:\\GLOBAL.GA");
}

struct full_disk_case {
    const char* name;
    std::size_t room;
    bool local;
};

// The hold file takes what room there is, and goes again; the target never changes, and the
// report names it.
TEST_F(SettingsFiles, RewriteFailingHalfWayLeavesTheTargetAndNoHoldFile) {
    // The hold file needs 138 bytes for local and 398 for global settings, so 137 and 397 fail on
    // the very last byte, 69 and 199 about half way, and 0 on the first.
    const full_disk_case cases[] = {
        {"local, no room", 0, true},
        {"local, half", 69, true},
        {"local, one byte short", 137, true},
        {"global, half", 199, false},
        {"global, one byte short", 397, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the target and the filler of the case before, which would otherwise take up the
        // space this case measures out.
        for (const auto& entry : fs::directory_iterator(drive.path)) fs::remove(entry.path());
        const std::string target = c.local ? "NORM.LA" : "GLOBAL.GA";
        // As long as a real record but with other contents, so a partial overwrite would show in
        // the comparison.
        const std::string old_content(c.local ? 138 : 398, '\x5A');
        write_file(drive.path / target, old_content);
        mount(",free=1");
        // Both the mount option and this call speak of 1 kilobyte; the room is right only while
        // the two agree.
        leave_room(1, c.room);

        EXPECT_EQ(c.local ? save_local_settings() : save_global_settings(), 0);
        EXPECT_EQ(read_file(drive.path / target), old_content);
        EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));
        expect_path_reported("C:\\" + target);
    }
}

// A target that is a directory holding files is there but cannot be read: reported with its
// path and message 154, never taken for a missing file; it keeps what it held and no hold file
// is made.
std::vector<int> messages_shown;

TEST_F(SettingsFiles, DirectoryAtTheTargetIsAReadFailureAndLeavesNoHoldFile) {
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "NORM.LA" : "GLOBAL.GA");
        const std::string target = local ? "NORM.LA" : "GLOBAL.GA";
        fs::create_directories(drive.path / target / "INSIDE");
        mount("");
        // For local settings the flag would allow writing without a question. Setting it shows
        // that even then the directory is noticed and reported, not taken for a missing file.
        settings.local_is_new = local;
        // The handler captures nothing and appends to a list at namespace level, so the list has
        // to be emptied for each round.
        messages_shown.clear();
        ui.show_message = [](int number) {
            messages_shown.push_back(number);
            return 0;
        };

        EXPECT_EQ(local ? save_local_settings() : save_global_settings(), 0);
        EXPECT_EQ(messages_shown, std::vector<int>{message_read_failed}) << "no question 170";
        expect_path_reported("C:\\" + target);
        EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));
        EXPECT_TRUE(fs::is_directory(drive.path / target / "INSIDE"));
        fs::remove_all(drive.path / target);
    }
}

// A read that fails inside a settings file or SCREEN is a read failure with the file's path,
// never a short file: the settings record stays as it was, and no set counts as loaded.
TEST_F(SettingsFiles, ReadErrorInsideAFileIsAReadFailure) {
    struct read_error_case {
        const char* file;
        std::size_t size;
        std::uint64_t from_byte;
        int (*load)();
    };
    const read_error_case cases[] = {
        {"NORM.LA", local_record_bytes, 100, [] { return load_local_settings(); }},
        {"GLOBAL.GA", global_record_bytes, 300, [] { return load_global_settings(); }},
        {"SCREEN", 3 * 32, 32 + 5, [] { return load_colour_set(colour_set_choice::current); }},
    };
    for (const read_error_case& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(drive.path / c.file, c.file == std::string("SCREEN")
                                            ? screen_file(c.size)
                                            : std::string(c.size, '\x5A'));
        mount("");
        colour_sets.colour_display = true;
        colour_sets.number = 2;
        mark_set_loaded(9);
        const local_record local_before = settings.local;
        const global_record global_before = settings.global;
        messages_shown.clear();
        ui.show_message = [](int number) {
            messages_shown.push_back(number);
            return 0;
        };
        qv::test::fail_dos_reads(std::string("C:\\") + c.file, c.from_byte);

        EXPECT_EQ(c.load(), 0);
        EXPECT_EQ(messages_shown, std::vector<int>{message_read_failed});
        expect_path_reported(std::string("C:\\") + c.file);
        EXPECT_EQ(local_word(local_loaded_set), 9) << "no set loaded";
        if (c.file != std::string("SCREEN")) {
            EXPECT_EQ(settings.local, local_before);
        }
        EXPECT_EQ(settings.global, global_before);
        fs::remove(drive.path / c.file);
    }
}

TEST_F(SettingsFiles, ProtectedDriveRefusesTheHoldFile) {
    write_file(drive.path / "GLOBAL.GA", std::string(398, 'o'));
    // The option binds the mounted drive only; the test itself reads and writes through the host
    // directory.
    mount(",ro");
    EXPECT_EQ(save_global_settings(), 0);
    expect_path_reported("C:\\GLOBAL.GA"); // the file being written, not the hold file
    EXPECT_EQ(drive_listing(), std::vector<std::string>{"GLOBAL.GA"});
    EXPECT_EQ(read_file(drive.path / "GLOBAL.GA"), std::string(398, 'o'));
}

// The number is corrected before the read, so number_after holds even when the load fails. A set
// cut short has result 0 but still a loaded set and a bytes_read above 0, because the bytes that
// were there are kept.
struct colour_case {
    const char* name;
    std::size_t screen_bytes; // 0: no SCREEN file
    bool colour;
    std::uint16_t asked;
    int result;
    std::uint16_t number_after;
    int loaded; // the set whose bytes are expected, 0: none
    int bytes_read;
};

// Whole sets are counted as size / 32: 100 bytes hold 3 and 256 hold 8. Set 7 starts at 6 * 32 =
// 192, so a file of 100 bytes gives it nothing and one of 197 gives 5 bytes. A file of 31 bytes
// counts 0 sets, yet set 1 loads from it, as only the first 16 bytes of a record are needed.
constexpr colour_case colour_cases[] = {
    {"set 2 of 3", 100, true, 2, 1, 2, 2, 16},
    {"set 5 of 3 on colour becomes 1", 100, true, 5, 1, 1, 1, 16},
    {"set 0 becomes 1", 100, true, 0, 1, 1, 1, 16},
    {"set 5 of 3 on mono becomes 7, beyond the end", 100, false, 5, 0, 7, 0, 0},
    {"set 3 of 8 on mono becomes 7", 256, false, 3, 1, 7, 7, 16},
    {"set 9 of 8 on mono becomes 1, then 7", 256, false, 9, 1, 7, 7, 16},
    {"set 16 of 16 on mono", 512, false, 16, 1, 16, 16, 16},
    {"set 7 cut short after 5 bytes", 6 * 32 + 5, false, 7, 0, 7, 7, 5},
    {"no SCREEN file", 0, true, 2, 0, 2, 0, 0},
    {"SCREEN of 31 bytes holds no set but set 1 is read", 31, true, 4, 1, 1, 1, 16},
    {"SCREEN of 10 bytes", 10, true, 1, 0, 1, 1, 10},
};

struct ColourSets : SettingsFiles, ::testing::WithParamInterface<colour_case> {};

TEST_P(ColourSets, LoadsTheUsableSetByte) {
    const colour_case& c = GetParam();
    colour_sets.colour_display = c.colour;
    if (c.screen_bytes != 0) write_file(drive.path / "SCREEN", screen_file(c.screen_bytes));
    // Each colour word starts as 0xAB01. The high byte must survive the load, since a set supplies
    // low bytes only, and a low byte still at 01 marks a colour the file did not reach.
    for (int i = 0; i < 16; ++i)
        set_record_word(settings.local, local_colour_word(static_cast<std::size_t>(i)),
                        static_cast<std::uint16_t>(0xAB00 | 0x01));
    mark_set_loaded(99);
    colour_sets.number = c.asked;

    EXPECT_EQ(load_colour_set(colour_set_choice::current), c.result);
    EXPECT_EQ(colour_sets.number, c.number_after);
    for (int i = 0; i < 16; ++i) {
        std::uint16_t word = local_word(local_colour_word(static_cast<std::size_t>(i)));
        std::uint8_t low = i < c.bytes_read ? set_byte(c.loaded, i) : 0x01;
        EXPECT_EQ(word, 0xAB00 | low) << "word " << i;
    }
    // The set number is recorded only after a full read; on failure the 99 from above must still
    // be there, even if some colours were replaced.
    EXPECT_EQ(local_word(local_loaded_set), c.result ? c.number_after : 99);
    if (c.result == 0)
        expect_path_reported("C:\\SCREEN");
    else
        EXPECT_EQ(row_text(status_row), std::string(80, '.'));
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourSets, ::testing::ValuesIn(colour_cases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             // Blanks, commas and the like are dropped because test names do not
                             // allow them; what remains has to be unique among the cases.
                             return name;
                         });

// The 100-byte file holds three whole sets, so 3 is the highest that can be asked for. After it is
// loaded, typing 2 and then Esc must leave number, colours and recorded set at 3: a digit counts
// only once Enter confirms it.
TEST_F(SettingsFiles, AskedColourSetIsLoadedAndEscLoadsNothing) {
    write_file(drive.path / "SCREEN", screen_file(100));
    colour_sets.colour_display = true;
    colour_sets.number = 1;
    push_keys("3\r");
    EXPECT_EQ(load_colour_set(colour_set_choice::asked), 1);
    EXPECT_EQ(colour_sets.number, 3);
    EXPECT_EQ(colour_attribute(0), set_byte(3, 0));
    EXPECT_TRUE(title_shown());

    push_keys("2\x1b");
    EXPECT_EQ(load_colour_set(colour_set_choice::asked), 0);
    EXPECT_EQ(colour_sets.number, 3);
    EXPECT_EQ(colour_attribute(15), set_byte(3, 15));
    EXPECT_EQ(local_word(local_loaded_set), 3);
    EXPECT_TRUE(title_shown());

    // Cancelling closes the file: more cancels than DOS has handles leave handles to spare.
    for (int i = 0; i < 25; ++i) {
        push_keys("\x1b");
        ASSERT_EQ(load_colour_set(colour_set_choice::asked), 0);
    }
    int handle = file_open("C:\\SCREEN", file_mode::read);
    EXPECT_GT(handle, 0);
    file_close(handle);
}

// A number beyond the file's sets is brought to its last set, the highest the prompt offers,
// never silently to set 1.
TEST_F(SettingsFiles, AskedColourSetBeyondTheFileTakesItsLastSet) {
    write_file(drive.path / "SCREEN", screen_file(9 * 32));
    colour_sets.colour_display = true;
    colour_sets.number = 1;
    // A typed number is limited to the file's range, here 288 / 32 = 9 sets, so 12 becomes 9. A
    // number already in colour_sets that lies beyond the file goes to set 1 on a colour display,
    // as the cases above show.
    push_keys("12\r");
    EXPECT_EQ(load_colour_set(colour_set_choice::asked), 1);
    EXPECT_EQ(colour_sets.number, 9);
    EXPECT_EQ(colour_attribute(0), set_byte(9, 0));
    EXPECT_EQ(local_word(local_loaded_set), 9);
}

TEST_F(SettingsFiles, LocalSettingsNamingAColourOnlySetLoadSevenOnMono) {
    write_file(drive.path / "SCREEN", screen_file(8 * 32));
    local_record file = builtin_local_record();
    set_record_word(file, local_loaded_set, 3);
    // The record is little-endian, so this index is the low byte of the colour word, the half a
    // set replaces. If set 7 were not loaded, 0x3C would remain.
    for (int i = 0; i < 16; ++i) file[local_colour_word(static_cast<std::size_t>(i))] = 0x3C;
    write_file(drive.path / "NORM.LA", record_bytes(file.data(), file.size()));

    colour_sets.colour_display = false;
    EXPECT_EQ(load_local_settings(), 1);
    EXPECT_EQ(local_word(local_loaded_set), 7);
    EXPECT_EQ(colour_sets.number, 7);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(colour_attribute(i), set_byte(7, i)) << i;

    // On a colour screen set 3 is usable and the record stays as read.
    colour_sets.colour_display = true;
    EXPECT_EQ(load_local_settings(), 1);
    // Also shows that the correction to set 7 stayed in memory: NORM.LA is read again here and
    // still names set 3.
    EXPECT_EQ(settings.local, file);
}

// Every SCREEN and NORM.LA content leaves the colour state the rules give.
TEST_F(SettingsFiles, AnySettingsContentIsSafe) {
    // The fixed seed gives the same contents on each run, so a failing round can be repeated by
    // its number.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        mount("");
        const bool colour = (round & 1) != 0;
        colour_sets.colour_display = colour;
        // Every fifth round takes a length from 0 to 299, nearly always a wrong one; the rest use
        // a whole record, so that the set number in it is reached.
        const std::size_t local_length = round % 5 == 0 ? random() % 300 : 138;
        std::string local(local_length, '\0');
        for (char& b : local) b = static_cast<char>(random());
        if (round % 3 == 0 && local_length == 138) { // small set numbers are the interesting ones
            // Numbers 0 to 17 cover zero, sets usable on either display and sets usable on one
            // only. Two random bytes would seldom give such small values.
            local[local_loaded_set] = static_cast<char>(random() % 18);
            local[local_loaded_set + 1] = 0;
        }
        write_file(drive.path / "NORM.LA", local);
        const bool has_screen = round % 7 != 0;
        std::string screen_bytes(random() % 700, '\0');
        for (char& b : screen_bytes) b = static_cast<char>(random());
        if (has_screen)
            write_file(drive.path / "SCREEN", screen_bytes);
        else
            fs::remove(drive.path / "SCREEN");
        const auto asked = static_cast<std::uint16_t>(random());
        colour_sets.number = asked;

        // The result is ignored: it also depends on the check word, which is random here.
        load_local_settings();

        // Stays 0 for a file of the wrong length, because that is refused and the record keeps the
        // number mounting gave it. The colour set is checked even then, so the expectations below
        // cover refused files as well.
        std::uint16_t named = 0; // the loaded set number of the record as it stands after the read
        if (local_length == 138)
            named = static_cast<std::uint16_t>(
                static_cast<std::uint8_t>(local[local_loaded_set]) |
                static_cast<std::uint8_t>(local[local_loaded_set + 1]) << 8);
        // A usable number means no correction and no SCREEN read, so the random number in
        // colour_sets must be untouched.
        if (colour_set_usable(named)) {
            EXPECT_EQ(local_word(local_loaded_set), named);
            EXPECT_EQ(colour_sets.number, asked);
            continue;
        }
        const std::uint16_t corrected = colour ? 1 : 7;
        EXPECT_EQ(colour_sets.number, corrected);
        // The reserved half of a record is never read, so the last set may lack it.
        if (has_screen && screen_bytes.size() >= (corrected - 1) * 32u + 16) {
            // Reached when the file extends to the end of the set's 16 colour bytes: 16 bytes for
            // set 1, 6 * 32 + 16 = 208 for set 7.
            EXPECT_EQ(local_word(local_loaded_set), corrected);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(colour_attribute(i),
                          static_cast<std::uint8_t>(screen_bytes[(corrected - 1) * 32u + i]));
        } else {
            // The load of the corrected set failed, so the record still names the unusable set,
            // although colour_sets.number has already moved on.
            EXPECT_EQ(local_word(local_loaded_set), named);
        }
    }
}

} // namespace

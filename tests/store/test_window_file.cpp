// Window-data files between the drive and the text store, in both store placements: loads with
// their refusals and repairs, saves through the hold file, the store check.
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "formats/window_data_format.h"
#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/status_line.h"
#include "startup/memory_layout.h"
#include "store/file_slot.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "store/user_interface.h"
#include "store/window_file.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

struct program_ended : std::runtime_error {
    int code;
    explicit program_ended(int c) : std::runtime_error("program ended"), code(c) {}
};

void throw_on_end(int code) {
    throw program_ended(code);
}

std::string window(std::uint8_t width, std::uint8_t height, std::uint8_t flags,
                   const std::string& text) {
    return std::string(1, '\0') + static_cast<char>(width) + static_cast<char>(height) +
           static_cast<char>(flags) + text;
}

// A 32-byte header: the name, then NULs.
std::string header(const std::string& name) {
    std::string bytes = name.substr(0, 32);
    bytes.resize(32, '\0');
    return bytes;
}

// The reports of the store: every message but the busy marker, and the questions asked.
struct report_log {
    std::vector<int> shown;
    std::vector<int> asked;
    int (*show)(int) = nullptr;
    int (*ask)(int) = nullptr;

    int count(int number) const {
        return static_cast<int>(std::count(shown.begin(), shown.end(), number));
    }
};

report_log reports;

int record_message(int number) {
    if (number != message_busy) reports.shown.push_back(number);
    return reports.show(number);
}

int record_question(int number) {
    reports.asked.push_back(number);
    return reports.ask(number);
}

// The store is tested without the message display (messages are not enabled, and its error
// boxes would wait for Esc): a question takes its answer straight from the keyboard.
int answer_from_keyboard(int /*number*/) {
    return ask_yes_no();
}

// A local settings record that names itself by `mark` in its default window width and needs
// no colour set load.
std::string local_settings_file(std::uint16_t mark) {
    local_record rec = builtin_local_record();
    set_record_word(rec, local_window_width, mark);
    set_record_word(rec, local_loaded_set, 9);
    return std::string(rec.begin(), rec.end());
}

struct WindowFiles : ::testing::TestWithParam<std::uint16_t> {
    temp_dir drive;

    void SetUp() override { start(""); }
    void TearDown() override { program_end_hook = nullptr; }

    // The store as start-up leaves it, on drive C: with `options`; the session's settings name.
    void start(const std::string& options) {
        write_file(drive.path / "MENU.WD", minimal_message_file());
        reset_installer_on_drive(drive.path, options, GetParam());
        program_end_hook = throw_on_end;
        lay_out_memory();
        ASSERT_EQ(text_store.in_expanded_memory, GetParam() != 0);
        set_settings_name("NORM");
        reports = report_log{};
        reports.show = ui.show_message;
        reports.ask = answer_from_keyboard;
        ui.show_message = record_message;
        ui.ask_question = record_question;
    }

    static file_slot named(const char* name) {
        file_slot slot{};
        set_slot_path(slot, name, "");
        return slot;
    }

    static std::uint32_t capacity() { return text_store.store_limit - text_store.store_start; }

    // The window data from store_start through the NUL at store_end.
    static std::string store_data() {
        std::string bytes;
        for (store_pos p = text_store.store_start; p <= text_store.store_end; ++p)
            bytes += static_cast<char>(store_get_byte(p));
        return bytes;
    }

    // Window data with their terminating NUL, put into the store as if loaded.
    static void fill_store(const std::string& data) {
        for (std::size_t i = 0; i < data.size(); ++i)
            store_put_byte(text_store.store_start + static_cast<store_pos>(i),
                           static_cast<std::uint8_t>(data[i]));
        text_store.store_end = text_store.store_start + static_cast<store_pos>(data.size()) - 1;
    }

    static std::string settings_name() { return settings.settings_name.data(); }

    static std::string status_text(const std::string& shown) {
        return row_text(status_row, 2, static_cast<int>(shown.size()));
    }

    static void push_key(char key) { ASSERT_TRUE(keyboard_push(static_cast<std::uint8_t>(key))); }

    int load(const char* name) {
        try {
            return load_window_file(named(name));
        } catch (const program_ended& end) {
            ADD_FAILURE() << "the load waited for a key no test gave (exit " << end.code << ")";
            return -1;
        }
    }

    int save(const char* name) {
        try {
            return save_window_file(named(name));
        } catch (const program_ended& end) {
            ADD_FAILURE() << "the save waited for a key no test gave (exit " << end.code << ")";
            return -1;
        }
    }
};

// What every load and save leaves: the window data inside the store, NUL at both ends, a sound
// header on every window.
void expect_store_sound() {
    const store_state& s = text_store;
    ASSERT_LE(s.store_start, s.store_end);
    ASSERT_LE(s.store_end, s.store_limit);
    EXPECT_EQ(store_get_byte(s.store_start), 0);
    EXPECT_EQ(store_get_byte(s.store_end), 0);
    for (store_pos p = store_next_window(0); p < s.store_end; p = store_next_window(p)) {
        EXPECT_NE(store_get_byte(p + 1), 0) << "window at " << p - s.store_start;
        EXPECT_NE(store_get_byte(p + 2), 0) << "window at " << p - s.store_start;
        EXPECT_NE(store_get_byte(p + 3), 0) << "window at " << p - s.store_start;
    }
}

// Windows of `text_bytes` characters each, back to back, with the final NUL: `total` bytes.
std::string windows_of_size(std::uint32_t total) {
    std::string data;
    int n = 0;
    while (data.size() + 1 < total) {
        std::size_t room = total - 1 - data.size();
        std::size_t text = std::min<std::size_t>(room, 1200);
        // A window needs its four header bytes; a remnant too short for one lengthens the last.
        if (text < 5 && !data.empty()) {
            data.append(room, 'z');
            break;
        }
        text = text < 4 ? 0 : text - 4;
        data += window(30, 5, 4, std::string(text, static_cast<char>('a' + n++ % 26)));
    }
    data += '\0';
    return data;
}

TEST_P(WindowFiles, FileOfHeaderAndOneNulRoundTrips) {
    const std::string file = header("NORM") + std::string(1, '\0');
    write_file(drive.path / "EMPTY.WD", file);
    EXPECT_EQ(load("EMPTY.WD"), 1);
    EXPECT_EQ(text_store.store_end, text_store.store_start);
    EXPECT_EQ(text_store.window_number, 0);
    EXPECT_EQ(settings_name(), "NORM");

    EXPECT_EQ(save("EMPTY.WD"), 1);
    EXPECT_EQ(read_file(drive.path / "EMPTY.WD"), file);
    EXPECT_EQ(fs::file_size(drive.path / "EMPTY.WD"), 33u);
    EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));
}

TEST_P(WindowFiles, DataOfCapacityMinusOneLoadAndOfCapacityAreRefused) {
    const std::string fits = windows_of_size(capacity() - 1);
    ASSERT_EQ(fits.size(), capacity() - 1);
    write_file(drive.path / "FITS.WD", header("NORM") + fits);
    EXPECT_EQ(load("FITS.WD"), 1);
    EXPECT_EQ(text_store.store_end - text_store.store_start, capacity() - 2);
    EXPECT_EQ(store_data(), fits);
    EXPECT_EQ(reports.count(message_file_too_large), 0);
    expect_store_sound();

    for (std::uint32_t extra : {0u, 1u, 5000u}) {
        SCOPED_TRACE(extra);
        reports.shown.clear();
        write_file(drive.path / "BIG.WD", header("NORM") + windows_of_size(capacity() + extra));
        EXPECT_EQ(load("BIG.WD"), 0);
        EXPECT_EQ(reports.count(message_file_too_large), 1);
        EXPECT_EQ(status_text(" (C:\\BIG.WD)"), " (C:\\BIG.WD)");
        EXPECT_EQ(text_store.store_end, text_store.store_start);
        EXPECT_EQ(settings_name(), "TEMP");
        expect_store_sound();
        set_settings_name("NORM");
    }
}

struct header_case {
    const char* what;
    std::string header;
    std::string name; // the settings name afterwards
    const char* local_file;
};

// The header names the local settings file read after the load; a name without its NUL within
// 8 characters is replaced by TEMP, and the bytes after the name's NUL are written back as read.
TEST_P(WindowFiles, HeaderNameChoosesTheLocalSettingsFile) {
    const header_case cases[] = {
        {"four characters", header("NORM"), "NORM", "NORM.LA"},
        {"eight characters", header("ABCDEFGH"), "ABCDEFGH", "ABCDEFGH.LA"},
        {"nine characters", header("ABCDEFGHI"), "TEMP", "TEMP.LA"},
        {"32 characters, no NUL", std::string(32, 'Q'), "TEMP", "TEMP.LA"},
        {"bytes after the NUL", std::string("NOTE\0junk-after-the-name", 24) + std::string(8, 'x'),
         "NOTE", "NOTE.LA"},
    };
    std::uint16_t mark = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++mark;
        write_file(drive.path / c.local_file, local_settings_file(mark));
        const std::string data = window(20, 3, 4, "shopping") + std::string(1, '\0');
        write_file(drive.path / "NAMED.WD", c.header + data);
        set_settings_name("NORM");

        EXPECT_EQ(load("NAMED.WD"), 1);
        EXPECT_EQ(settings_name(), c.name);
        EXPECT_EQ(local_word(local_window_width), mark);

        // The buffer goes back unchanged: the name, its NUL and what the header held after it.
        std::string written_header = c.header;
        if (c.name == "TEMP") written_header.replace(0, 5, std::string("TEMP\0", 5));
        EXPECT_EQ(save("NAMED.WD"), 1);
        EXPECT_EQ(read_file(drive.path / "NAMED.WD"), written_header + data);
        fs::remove(drive.path / c.local_file);
    }
}

// The name is looked at for 9 bytes at most: a header without any NUL lies at the very end of
// readable memory here.
TEST(SettingsName, IsCountedWithinNineBytes) {
    const long page = sysconf(_SC_PAGESIZE);
    void* map = mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(map) + page, static_cast<std::size_t>(page), PROT_NONE),
              0);
    char* header_bytes = static_cast<char*>(map) + page - 32;
    std::memset(header_bytes, 'A', 32);
    EXPECT_FALSE(settings_name_fits(header_bytes));
    char* last_nine = static_cast<char*>(map) + page - 9;
    std::memcpy(last_nine, "ABCDEFGH", 9); // eight characters and the NUL as the last byte
    EXPECT_TRUE(settings_name_fits(last_nine));
    EXPECT_FALSE(settings_name_fits(last_nine - 1)); // nine characters
    munmap(map, static_cast<std::size_t>(2 * page));
}

struct answer_case {
    const char* what;
    std::string data;
    char key;
    int result;
    std::string stored; // window data afterwards, empty when the store is emptied
};

// A first or last byte of the data that is not NUL is mended and the user asked (149); the key
// typed answers, through the keyboard, as the user types it.
TEST_P(WindowFiles, DataWithoutNulEndsAreTakenOnlyAfterYes) {
    const std::string nul(1, '\0');
    const std::string abc = window(5, 5, 4, "abc");
    const std::string x_first = "X" + abc.substr(1) + nul;
    const answer_case cases[] = {
        {"first byte X, yes", x_first, 'Y', 1, abc + nul},
        {"first byte X, lower-case yes", x_first, 'y', 1, abc + nul},
        {"first byte X, no", x_first, 'N', 0, ""},
        {"first byte X, Esc", x_first, 27, 0, ""},
        {"last byte Z, yes", abc + "Z", 'Y', 1, abc + nul},
        {"codes 1 and 2 at the very end, yes", abc + "\x01\x02", 'Y', 1, abc + "\x01" + nul},
        {"one byte, no", "Z", 'N', 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.shown.clear();
        reports.asked.clear();
        set_settings_name("NORM");
        write_file(drive.path / "ODD.WD", header("NORM") + c.data);
        push_key(c.key);

        EXPECT_EQ(load("ODD.WD"), c.result);
        EXPECT_EQ(reports.asked, std::vector<int>{message_damaged_file});
        EXPECT_FALSE(keyboard_has_key()); // the answer took the key
        EXPECT_EQ(settings_name(), c.result ? "NORM" : "TEMP");
        if (c.result)
            EXPECT_EQ(store_data(), c.stored);
        else
            EXPECT_EQ(text_store.store_end, text_store.store_start);
        EXPECT_EQ(reports.count(message_windows_repaired), 0);
        expect_store_sound();
    }
}

TEST_P(WindowFiles, RunOfNulsIsRepairedAndReportedOnce) {
    const std::string data = window(5, 5, 4, "abc") + std::string(1, '\0') +
                             window(5, 5, 4, "def") + std::string(1, '\0') +
                             window(6, 2, 4, "ghi") + std::string(1, '\0');
    write_file(drive.path / "NULS.WD", header("NORM") + data);
    trace_capture trace;
    EXPECT_EQ(load("NULS.WD"), 1);
    std::size_t tones = trace.lines_starting("tone ").size();

    // Header 8, 1, 4 over the bytes after the first NUL of each run; the old flags byte stays
    // as text.
    const std::string flags(1, '\x04');
    const std::string repaired = window(5, 5, 4, "abc") + window(8, 1, 4, flags + "def") +
                                 window(8, 1, 4, flags + "ghi") + std::string(1, '\0');
    EXPECT_EQ(store_data(), repaired);
    EXPECT_EQ(reports.count(message_windows_repaired), 1);
    EXPECT_TRUE(reports.asked.empty());
    EXPECT_FALSE(text_store.damaged);
    // The warning tones sound once for the whole check.
    trace_capture once;
    ui_beep_times(3);
    EXPECT_EQ(tones, once.lines_starting("tone ").size());
    EXPECT_GT(tones, 0u);
    // The last window is current.
    EXPECT_EQ(text_store.window_number, 1);
    EXPECT_EQ(text_store.current_window, text_store.store_start + 15);
    expect_store_sound();
}

struct bad_input_case {
    const char* what;
    std::string file;
    char key; // the answer to 149, 0 when no question is to come
    int result;
    int too_large;
    int read_failed;
    int repaired;
    const char* name;
    std::string stored; // window data afterwards; empty: the store is empty
};

// Files nobody should meet, each handled by its rule, none crashing or leaving an unsound store.
TEST_P(WindowFiles, BadInputIsRefusedOrRepaired) {
    const std::string nul(1, '\0');
    const std::string abc = window(5, 5, 4, "abc");
    const bad_input_case cases[] = {
        {"empty", "", 0, 0, 0, 1, 0, "TEMP", ""},
        {"shorter than its header", "NORM" + std::string(6, '\0'), 0, 0, 0, 1, 0, "TEMP", ""},
        // Its settings name kept: a file of its header alone is an empty store.
        {"the header only", header("NORM"), 0, 1, 0, 0, 0, "NORM", ""},
        {"a name of 9 characters", header("NINECHARS") + abc + nul, 0, 1, 0, 0, 0, "TEMP",
         abc + nul},
        {"a name of 32 characters and no NUL", std::string(32, 'N') + abc + nul, 0, 1, 0, 0, 0,
         "TEMP", abc + nul},
        {"NULs only", header("NORM") + std::string(200, '\0'), 0, 1, 0, 0, 1, "NORM",
         window(8, 1, 4, std::string(195, '!')) + nul},
        {"a run of NULs inside",
         header("NORM") + abc + std::string(10, '\0') + "\x05\x05\x04z" + nul, 0, 1, 0, 0, 1,
         "NORM", abc + window(8, 1, 4, std::string(6, '!') + "\x05\x05\x04z") + nul},
        {"codes 1 and 2 before the final NUL", header("NORM") + abc + "\x01\x02" + nul, 0, 1, 0, 0,
         0, "NORM", abc + "\x01\x02" + nul},
        {"cut inside the first header", header("NORM") + nul + "\x05\x05", 'Y', 1, 0, 0, 1, "NORM",
         nul},
        {"two bytes of data", header("NORM") + nul + "\x05", 'Y', 1, 0, 0, 1, "NORM", nul},
        // The last repair puts its header over the one of the window before, mended in turn.
        {"a stray NUL before the final one",
         header("NORM") + abc + window(6, 6, 4, "x") + nul + nul, 0, 1, 0, 0, 1, "NORM",
         abc + window(8, 1, 4, "\x01\x04") + nul},
        {"a window of width 0", header("NORM") + window(0, 3, 4, "x") + nul, 0, 1, 0, 0, 1, "NORM",
         window(8, 1, 4, "x") + nul},
        {"a last window of four bytes without text",
         header("NORM") + abc + window(3, 3, 3, "") + nul, 0, 1, 0, 0, 0, "NORM",
         abc + window(3, 3, 3, "") + nul},
        // Another program's file: CR LF line ends, wide boxes, other flags, a lower-case name.
        {"written by another tool",
         header("notes") + window(200, 40, 0x80, "one\r\ntwo\r\n") + window(1, 1, 1, "x") + nul, 0,
         1, 0, 0, 0, "notes", window(200, 40, 0x80, "one\r\ntwo\r\n") + window(1, 1, 1, "x") + nul},
        // Mended ends make a window of the text, its header the first three characters.
        {"text only, yes", header("NORM") + "plain text, no windows", 'Y', 1, 0, 0, 0, "NORM",
         nul + "lain text, no window" + nul},
        {"text only, no", header("NORM") + "plain text, no windows", 'N', 0, 0, 0, 0, "TEMP", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.shown.clear();
        reports.asked.clear();
        set_settings_name("NORM");
        write_file(drive.path / "BAD.WD", c.file);
        if (c.key != 0) push_key(c.key);

        EXPECT_EQ(load("BAD.WD"), c.result);
        EXPECT_EQ(reports.asked.size(), c.key != 0 ? 1u : 0u);
        EXPECT_EQ(reports.count(message_file_too_large), c.too_large);
        EXPECT_EQ(reports.count(message_read_failed), c.read_failed);
        EXPECT_EQ(reports.count(message_windows_repaired), c.repaired);
        EXPECT_EQ(settings_name(), c.name);
        EXPECT_EQ(store_data(), c.stored.empty() ? nul : c.stored);
        expect_store_sound();
        if (c.result == 1) {
            // The shared rules over memory, as a host tool uses them, mend alike: the ends of
            // the data, then the check.
            const std::string file_data =
                c.file.size() > 32 ? c.file.substr(32) : std::string(1, '\0');
            std::vector<std::uint8_t> bytes(1 + file_data.size(), 'S');
            std::copy(file_data.begin(), file_data.end(), bytes.begin() + 1);
            const qv::formats::window_bytes access = qv::formats::window_bytes_in(bytes.data());
            const auto last = static_cast<std::uint32_t>(file_data.size());
            EXPECT_EQ(qv::formats::mend_data_ends(access, 1, last), c.key != 0);
            qv::formats::window_range range{1, last, last + 100};
            EXPECT_EQ(qv::formats::check_window_data(access, range), c.repaired != 0);
            EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + range.end + 1), store_data())
                << "the shared rules over memory";
        }

        // Whatever was loaded saves as header and store.
        const std::string expected = std::string(settings.settings_name.data(), 32) + store_data();
        EXPECT_EQ(save("BAD.WD"), 1);
        EXPECT_EQ(read_file(drive.path / "BAD.WD"), expected);
        expect_store_sound();
    }
}

// An undamaged file comes back byte for byte: hand-made ones and the window-data files of the
// distribution disk.
TEST_P(WindowFiles, LoadThenSaveReproducesAnUndamagedFile) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"ONE.WD", header("NORM") +
                       window(38, 10, 4,
                              "Milk\x01"
                              "Bread\x01"
                              "Eggs") +
                       std::string(1, '\0')},
        {"MANY.WD", header("NORM") + windows_of_size(40000)},
        {"ESCAPES.WD", std::string("PHONE\0left over bytes here!", 28) + "abcd" +
                           window(20, 4, 4, "\x02Hname\x02N 555-0100\x01\x02U") +
                           window(255, 255, 255, std::string(2990, '#')) +
                           window(40, 2, 4, std::string(3200, 'o')) + std::string(1, '\0')},
    };
    for (const auto& entry : fs::directory_iterator(QV_DISK_DIR)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".WD") files.emplace_back(name, read_file(entry.path()));
    }
    ASSERT_GE(files.size(), 4u); // the disk's MENU.WD at least
    fs::create_directory(drive.path / "DISK");
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        reports.shown.clear();
        const std::string path = "DISK\\" + name;
        write_file(drive.path / "DISK" / name, bytes);
        EXPECT_EQ(load(path.c_str()), 1);
        EXPECT_TRUE(reports.asked.empty());
        EXPECT_EQ(reports.count(message_windows_repaired), 0);
        EXPECT_EQ(save(path.c_str()), 1);
        EXPECT_EQ(read_file(drive.path / "DISK" / name), bytes);
        EXPECT_FALSE(fs::exists(drive.path / "DISK" / "HOLD$$$$"));
    }
}

TEST_P(WindowFiles, SaveThatFailsMidWriteLeavesTheTarget) {
    const std::string old_file = header("NORM") + window(10, 2, 4, "old note") + '\0';
    write_file(drive.path / "OLD.WD", old_file);
    start(",free=8");
    fill_store(windows_of_size(20000));

    EXPECT_EQ(save("OLD.WD"), 0);
    EXPECT_EQ(reports.count(message_write_failed), 1);
    EXPECT_EQ(status_text(" (C:\\OLD.WD)"), " (C:\\OLD.WD)");
    EXPECT_EQ(read_file(drive.path / "OLD.WD"), old_file);
    // The partial hold file is removed: nothing is left to pass for a newer copy.
    EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));
}

// A directory at the target's name cannot be replaced by a file, so the file cannot be created:
// reported before any hold file is made, the directory kept and the result 0.
TEST_P(WindowFiles, DirectoryAtTheTargetIsACreateFailureAndLeavesNoHoldFile) {
    fs::create_directories(drive.path / "OUT.WD" / "INSIDE");
    fill_store(window(10, 2, 4, "note") + '\0');
    window_file.new_file_mark = true;

    EXPECT_EQ(save("OUT.WD"), 0);
    EXPECT_EQ(reports.count(message_cannot_create), 1);
    EXPECT_EQ(reports.count(message_write_failed), 0);
    EXPECT_EQ(status_text(" (C:\\OUT.WD)"), " (C:\\OUT.WD)");
    EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));
    EXPECT_TRUE(fs::is_directory(drive.path / "OUT.WD" / "INSIDE"));
    EXPECT_TRUE(window_file.new_file_mark);
}

TEST_P(WindowFiles, HoldFileThatCannotBeCreatedLeavesTheTarget) {
    const std::string old_file = header("NORM") + window(10, 2, 4, "old note") + '\0';
    write_file(drive.path / "OLD.WD", old_file);
    fs::create_directory(drive.path / "HOLD$$$$");
    fill_store(window(10, 2, 4, "new note") + '\0');
    EXPECT_EQ(save("OLD.WD"), 0);
    EXPECT_EQ(reports.count(message_cannot_create), 1);
    EXPECT_EQ(read_file(drive.path / "OLD.WD"), old_file);
}

// A missing target is written after a yes to 170, or without a question when the store is to
// become a new file; a save clears the mark.
TEST_P(WindowFiles, MissingTargetIsAskedForUnlessNewFileIsMarked) {
    const std::string data = window(10, 2, 4, "note") + '\0';
    fill_store(data);

    push_key('N');
    EXPECT_EQ(save("NEW.WD"), 0);
    EXPECT_EQ(reports.count(message_ask_create), 1);
    EXPECT_FALSE(fs::exists(drive.path / "NEW.WD"));
    EXPECT_FALSE(fs::exists(drive.path / "HOLD$$$$"));

    push_key('Y');
    EXPECT_EQ(save("NEW.WD"), 1);
    EXPECT_EQ(reports.count(message_ask_create), 2);
    EXPECT_EQ(read_file(drive.path / "NEW.WD"), header("NORM") + data);

    window_file.new_file_mark = true;
    push_key('N'); // a question would take it
    EXPECT_EQ(save("MARKED.WD"), 1);
    EXPECT_TRUE(keyboard_has_key());
    EXPECT_EQ(reports.count(message_ask_create), 2);
    EXPECT_EQ(read_file(drive.path / "MARKED.WD"), header("NORM") + data);
    EXPECT_FALSE(window_file.new_file_mark);
}

// The check before a save repairs what damaged the store since the load.
TEST_P(WindowFiles, SaveWritesTheRepairedStore) {
    fill_store(window(5, 5, 4, "abc") + window(0, 3, 4, "def") + '\0');
    push_key('N');
    EXPECT_EQ(save("FIXED.WD"), 0); // missing, and the user says no: refused after the check
    EXPECT_EQ(reports.count(message_windows_repaired), 1);
    window_file.new_file_mark = true;
    EXPECT_EQ(save("FIXED.WD"), 1);
    EXPECT_EQ(reports.count(message_windows_repaired), 1);
    EXPECT_EQ(read_file(drive.path / "FIXED.WD"),
              header("NORM") + window(5, 5, 4, "abc") + window(8, 1, 4, "def") + '\0');
}

struct end_case {
    const char* what;
    std::int64_t end_offset; // store_end - store_start
};

// A store end outside the window area is brought back and the repair reported.
TEST_P(WindowFiles, StoreEndOutsideTheWindowAreaIsCorrected) {
    for (const end_case& c : {end_case{"below the start", -3}, end_case{"past the limit", 70000},
                              end_case{"at the limit, not a NUL", 0}}) {
        SCOPED_TRACE(c.what);
        reports.shown.clear();
        fill_store(window(5, 5, 4, "abc") + '\0');
        if (c.end_offset == 0) {
            text_store.store_end = text_store.store_limit;
            store_put_byte(text_store.store_limit, 'q');
        } else {
            text_store.store_end = static_cast<store_pos>(
                (c.end_offset < 0 ? text_store.store_start : text_store.store_limit) +
                c.end_offset);
        }
        check_store(true);
        EXPECT_EQ(reports.count(message_windows_repaired), 1);
        EXPECT_FALSE(text_store.damaged);
        expect_store_sound();
    }
}

TEST_P(WindowFiles, ForgettingEmptiesTheStoreAndNamesTemp) {
    fill_store(window(5, 5, 4, "abc") + '\0');
    text_store.current_window = text_store.store_start;
    fill_cells(status_row, 1, screen_columns, '.', 7);
    EXPECT_EQ(forget_window_file(), 0);
    EXPECT_EQ(text_store.store_end, text_store.store_start);
    EXPECT_EQ(text_store.current_window, 0u);
    EXPECT_EQ(text_store.window_number, 0);
    EXPECT_EQ(settings_name(), "TEMP");
    EXPECT_EQ(row_text(status_row, 1, static_cast<int>(std::strlen(installer_title))),
              installer_title);
}

TEST_P(WindowFiles, MissingFileChangesNothing) {
    const std::string data = window(5, 5, 4, "abc") + '\0';
    fill_store(data);
    EXPECT_EQ(load("NONE.WD"), 0);
    EXPECT_EQ(reports.count(message_cannot_open), 1);
    EXPECT_EQ(status_text(" (C:\\NONE.WD)"), " (C:\\NONE.WD)");
    EXPECT_EQ(store_data(), data);
    EXPECT_EQ(settings_name(), "NORM");
}

// The load says what it does on the status line and drops keys typed while it ran.
TEST_P(WindowFiles, LoadShowsLoadingAndDropsTypeAhead) {
    write_file(drive.path / "ONE.WD", header("NORM") + window(5, 5, 4, "abc") + '\0');
    write_file(drive.path / "NORM.LA", local_settings_file(38));
    const global_record global = builtin_global_record();
    write_file(drive.path / "GLOBAL.GA", std::string(global.begin(), global.end()));
    fill_cells(status_row, 1, screen_columns, '.', 7);
    push_key('q');
    push_key('r');
    EXPECT_EQ(load("ONE.WD"), 1);
    EXPECT_FALSE(keyboard_has_key());
    // Nothing failed after it, so the prompt still stands.
    EXPECT_EQ(row_text(status_row), " Loading..." + std::string(69, ' '));
}

INSTANTIATE_TEST_SUITE_P(Placements, WindowFiles, ::testing::Values(0, 8), [](const auto& info) {
    return info.param == 0 ? std::string("conventional") : std::string("expanded");
});

} // namespace

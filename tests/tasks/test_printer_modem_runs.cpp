// The printer and modem set-ups run end to end: the installer headless with C: holding the
// disk's files, keys C and D from the menu, GLOBAL.GA and NORM.LA compared byte for byte with
// records built here, and the screen of every message that matters.
#include "run_program.h"
#include "screen_dumps.h"
#include "setting_block.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

#include "store/settings_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qv::installer::store;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

// Message texts as their boxes show them.
const std::string printer_list = "Press the letter of your printer type:";
const std::string not_listed = "If your printer is not listed";
const std::string finished = "The set-up is finished.";
const std::string no_room = "There is no room left in the settings";
const std::string not_stored = "Not all the settings were stored:";
const std::string declined = "Nothing was stored: you chose not to create the";
const std::string create_it = "does not exist yet.";
const std::string menu_title = "QUORVEL 1.12 INSTALLATION";

// The printer texts as the manuals write them, one backslash and three digits per control code.
const strings13 a_texts = [] {
    strings13 s{};
    s[8] = "\\027E";
    s[9] = "\\027-1";
    s[10] = "\\027-0\\027F";
    return s;
}();
const strings13 l_texts = [] {
    strings13 s{};
    s[8] = "\\027[1m";
    s[9] = "\\027[4m\\027[0;3;10;0;0;0%u";
    s[10] = "\\027[22m\\027[24m\\027[%u";
    return s;
}();
const strings13 j_texts = j_printer_texts();
const std::vector<std::string> modem = {"ATM1 S11=60 S0=0!", "", "ATDT", ";", "ATDT1", ";", "ATH0"};

strings13 with_printer(strings13 s, const strings13& printer) {
    for (std::size_t k = 8; k <= 10; ++k) s[k] = printer[k];
    return s;
}

std::string local_with_layout(std::uint16_t page_length, std::uint16_t layout) {
    return disk_local_with_layout(disk, page_length, layout);
}

struct setup_run {
    program_result result;
    std::vector<screen_dump> dumps;

    // Whether dump i shows the text anywhere on its 25 rows.
    bool shows(std::size_t i, const std::string& text) const {
        if (i >= dumps.size()) return false;
        for (const std::string& line : dumps[i].lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    bool any_shows(const std::string& text) const {
        for (std::size_t i = 0; i < dumps.size(); ++i)
            if (shows(i, text)) return true;
        return false;
    }
};

struct SetupRuns : ::testing::Test {
    temp_dir drive; // C:, its root the current directory

    void SetUp() override {
        ASSERT_FALSE(drive.path.empty());
        for (const auto& entry : fs::directory_iterator(disk))
            fs::copy_file(entry.path(), drive.path / entry.path().filename());
    }

    fs::path at(const std::string& name) const { return drive.path / name; }

    setup_run run(const std::string& keys, const std::string& options = "") const {
        temp_dir output;
        const fs::path screen = output.path / "screen.txt";
        setup_run r;
        r.result =
            run_program(QV_INSTALLER_BIN, {{"QV_DRIVES", "C=" + drive.path.string() + options},
                                           {"QV_CURRENT", "C:\\"},
                                           {"QV_KEYS", keys},
                                           {"QV_SCREEN", screen.string()}});
        r.dumps = all_screen_dumps(read_file(screen));
        return r;
    }
};

TEST_F(SetupRuns, LongPageAfterShortKeepsTheLayoutWords) {
    setup_run r = run("C K <dump> q C A <dump> q x");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_TRUE(r.shows(0, finished));
    EXPECT_TRUE(r.shows(1, finished));
    EXPECT_EQ(read_file(at("GLOBAL.GA")), bytes_of(record_with(a_texts)));
    EXPECT_EQ(read_file(at("NORM.LA")), local_with_layout(66, 1))
        << "66 lines now, the words 30, 32 and 40 still as K set them";
    EXPECT_FALSE(fs::exists(at("HOLD$$$$")));
}

TEST_F(SetupRuns, ShortPageTypeStoresItsTextsAndLayout) {
    setup_run r = run("C <dump> J <dump> q x");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_TRUE(r.shows(0, printer_list));
    EXPECT_TRUE(r.shows(1, finished));
    EXPECT_EQ(read_file(at("GLOBAL.GA")), bytes_of(record_with(j_texts)))
        << "the three texts after the block's eight NULs, in order";
    EXPECT_EQ(read_file(at("NORM.LA")), local_with_layout(60, 1));
}

TEST_F(SetupRuns, AnotherTypeReplacesOnlyThePrinterStrings) {
    const strings13 numbered = numbered_strings();
    write_file(at("GLOBAL.GA"), bytes_of(record_with(numbered)));
    setup_run r = run("C A q C L q x");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_EQ(read_file(at("GLOBAL.GA")), bytes_of(record_with(with_printer(numbered, l_texts))))
        << "strings 0-7 and 11-12 keep their texts and their order";
    EXPECT_EQ(read_file(at("NORM.LA")), local_with_layout(60, 1));
}

// Keys that choose nothing: E ends the task at once, Z explains first; no file changes.
TEST_F(SetupRuns, KeysThatChooseNothingWriteNothing) {
    struct nothing_case {
        const char* keys;
        const std::string& shown; // in the first dump
    };
    for (const nothing_case c : {nothing_case{"C E <dump> x", menu_title},
                                 nothing_case{"C Z <dump> q <dump> x", not_listed},
                                 nothing_case{"C <Esc> <dump> x", menu_title}}) {
        SCOPED_TRACE(c.keys);
        const auto before = snapshot_tree(drive.path);
        setup_run r = run(c.keys);
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        EXPECT_TRUE(r.shows(0, c.shown));
        EXPECT_FALSE(r.any_shows(finished));
        EXPECT_EQ(snapshot_tree(drive.path), before);
    }
}

// A settings file that cannot be used, or a set-up that cannot be stored, changes no file and
// shows no 238. The keys after each message are those the sound set-up takes; a set-up that
// went on regardless would read them as a printer type, and the run would change files or run
// out of keys.
TEST_F(SetupRuns, NothingIsWrittenOverAFileThatCouldNotBeUsed) {
    struct failure_case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* options;
        const char* keys;
        const std::string& shown; // in the first dump
    };
    const strings13 numbered = numbered_strings();
    strings13 nearly_full = numbered;
    nearly_full[0] = std::string(100, 'x'); // 140 bytes of 156; the L texts need 48 more
    const auto global_with = [](const strings13& s) {
        return
            [s](const fs::path& dir) { write_file(dir / "GLOBAL.GA", bytes_of(record_with(s))); };
    };
    const auto cut = [](const char* name, std::size_t size) {
        return [name, size](const fs::path& dir) { fs::resize_file(dir / name, size); };
    };
    const std::vector<failure_case> cases = {
        {"printer texts that do not fit", global_with(nearly_full), "", "C L <dump> J <Esc> x",
         no_room},
        {"modem texts that do not fit",
         [](const fs::path& dir) {
             strings13 s = numbered_strings();
             s[0] = std::string(116, 'x'); // every byte of the block in use
             write_file(dir / "GLOBAL.GA", bytes_of(record_with(s)));
         },
         "", "D <dump> J <Esc> x", no_room},
        {"a block with twelve NULs",
         [](const fs::path& dir) {
             global_record rec = builtin_global_record();
             for (std::size_t i = 240; i < 396; ++i) rec[i] = i < 252 ? 0 : 'x';
             write_file(dir / "GLOBAL.GA", bytes_of(rec));
         },
         "", "C J <dump> J <Esc> x", no_room},
        {"NORM.LA of 137 bytes", cut("NORM.LA", 137), "", "C <Esc> <dump> J <Esc> x", not_stored},
        {"NORM.LA of 139 bytes", cut("NORM.LA", 139), "", "C <Esc> <dump> J <Esc> x", not_stored},
        {"GLOBAL.GA of 399 bytes, printer", cut("GLOBAL.GA", 399), "", "C <Esc> <dump> J <Esc> x",
         not_stored},
        {"GLOBAL.GA of 397 bytes, modem", cut("GLOBAL.GA", 397), "", "D <Esc> <dump> J <Esc> x",
         not_stored},
        {"write-protected, printer", nullptr, ",ro", "C J <Esc> <dump> J <Esc> x", not_stored},
        {"write-protected, modem", nullptr, ",ro", "D <Esc> <dump> J <Esc> x", not_stored},
        {"full, printer", nullptr, ",free=0", "C J <Esc> <dump> J <Esc> x", not_stored},
        {"full, modem", nullptr, ",free=0", "D <Esc> <dump> J <Esc> x", not_stored},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(drive.path)) fs::remove(entry.path());
        SetUp();
        if (c.prepare) c.prepare(drive.path);
        const std::string global = read_file(at("GLOBAL.GA"));
        const std::string local = read_file(at("NORM.LA"));
        setup_run r = run(c.keys, c.options);
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        EXPECT_TRUE(r.shows(0, c.shown));
        EXPECT_FALSE(r.any_shows(finished));
        EXPECT_EQ(read_file(at("GLOBAL.GA")), global);
        EXPECT_EQ(read_file(at("NORM.LA")), local);
    }
}

TEST_F(SetupRuns, MissingGlobalSettingsAreCreatedOnlyWhenTheUserAgrees) {
    fs::remove(at("GLOBAL.GA"));
    const auto before = snapshot_tree(drive.path);
    // The read reports the missing file (Esc), the save asks 170.
    setup_run no = run("C <Esc> J <dump> N <dump> <Esc> x");
    ASSERT_EQ(no.result.exit_code, 0) << no.result.err;
    EXPECT_TRUE(no.shows(0, create_it));
    EXPECT_TRUE(no.shows(1, declined)) << "N is the user's choice, not a failure";
    EXPECT_FALSE(no.shows(1, not_stored));
    EXPECT_EQ(snapshot_tree(drive.path), before) << "NORM.LA not written either";

    setup_run yes = run("C <Esc> J Y <dump> q x");
    ASSERT_EQ(yes.result.exit_code, 0) << yes.result.err;
    EXPECT_TRUE(yes.shows(0, finished));
    EXPECT_EQ(read_file(at("GLOBAL.GA")), bytes_of(record_with(j_texts)));
    EXPECT_EQ(read_file(at("NORM.LA")), local_with_layout(60, 1));
}

// A declined GLOBAL.GA takes the choice back in memory too: the modem set-up after it does not
// store that printer.
TEST_F(SetupRuns, DeclinedPrinterIsNotStoredByALaterSetUp) {
    fs::remove(at("GLOBAL.GA"));
    setup_run r = run("C <Esc> J N <Esc> D <Esc> Y q x");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    strings13 s{};
    for (std::size_t i = 0; i < modem.size(); ++i) s[i + 1] = modem[i];
    EXPECT_EQ(read_file(at("GLOBAL.GA")), bytes_of(record_with(s)));
    EXPECT_EQ(read_file(at("NORM.LA")), read_file(disk / "NORM.LA"));
}

TEST_F(SetupRuns, ModemTwiceStoresTheSameSevenTexts) {
    strings13 before = with_printer(numbered_strings(), j_texts);
    write_file(at("GLOBAL.GA"), bytes_of(record_with(before)));
    // NORM.LA of the wrong length: a read would report it and wait for Esc.
    fs::resize_file(at("NORM.LA"), 137);
    const std::string local = read_file(at("NORM.LA"));
    setup_run r = run("D <dump> q D <dump> q x");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_TRUE(r.shows(0, finished));
    EXPECT_TRUE(r.shows(1, finished));
    strings13 after = before;
    for (std::size_t i = 0; i < modem.size(); ++i) after[i + 1] = modem[i];
    EXPECT_EQ(after[2], "");
    EXPECT_EQ(read_file(at("GLOBAL.GA")), bytes_of(record_with(after)))
        << "strings 0 and 8-12 as they were";
    EXPECT_EQ(read_file(at("NORM.LA")), local) << "NORM.LA neither read nor written";
}

} // namespace

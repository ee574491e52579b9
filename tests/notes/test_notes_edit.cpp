// quorvel-notes edit with editors that are small scripts: a change written back through the
// safe replace and nothing else changed, an editor that fails or changes nothing leaving the
// file as it was, a text that cannot be stored reported with its place and kept for the user;
// every window of MENU.WD, escapes and all, back byte for byte; --translit on import and edit.
#include "px_file_builder.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

// Each test gets a fresh NOTE.WD in a directory of its own. The tool's temporary files go to a
// separate tmp directory, so whatever an edit leaves behind can be told from the scripts and data
// files.
struct NotesEdit : ::testing::Test {
    temp_dir dir;
    // Built from dir.path, so it must stay declared after dir: members are initialised in the
    // order of their declaration.
    fs::path tmp = dir.path / "tmp";

    void SetUp() override {
        fs::create_directory(tmp);
        fs::copy_file(disk / "NOTE.WD", dir.path / "NOTE.WD");
    }

    // The file is made executable because a test may give its path alone as the editor. In body,
    // $1 is the file the editor is to change.
    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = dir.path / name;
        write_file(path, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // insert keeps keys that are already there, so editors cannot replace LC_ALL or TMPDIR. The
    // run starts in dir.path, which is why tests pass bare names and find them bare in the
    // messages.
    program_result edit(const std::map<std::string, std::string>& editors,
                        const std::vector<std::string>& args) {
        std::map<std::string, std::string> env{{"LC_ALL", "C.UTF-8"}, {"TMPDIR", tmp.string()}};
        env.insert(editors.begin(), editors.end());
        std::vector<std::string> all{"edit"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program_with_args(QV_NOTES_BIN, all, env, "", dir.path.string());
    }

    // Gives full paths, which the tests look for in the tool's messages. The order is unspecified,
    // so callers compare with an empty list or expect a single name.
    std::vector<std::string> left_in_tmp() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp)) names.push_back(e.path().string());
        return names;
    }
};

// Changes the first occurrence alone. from must occur in bytes: otherwise find gives npos and
// replace throws std::out_of_range.
std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
}

TEST_F(NotesEdit, ChangesAreWrittenBackAndFailuresLeaveTheFileAsItWas) {
    const std::string original = read_file(disk / "NOTE.WD");
    const fs::path cab = script("cab.sh", "sed -i 's/^Taxi   /Cab    /' \"$1\"");
    // Changes the text before it fails, so the case shows that the exit status decides and not
    // whether the text differs.
    const fs::path fail = script("fail.sh", "echo 'changed' > \"$1\"; exit 3");
    struct edit_case {
        const char* name;
        std::map<std::string, std::string> editors;
        int status;
        std::string file; // NOTE.WD afterwards
        std::string err;  // in standard error, or empty
    };
    const std::string with_cab = replaced(original, "Taxi   ", "Cab    ");
    const edit_case cases[] = {
        {"EDITOR", {{"EDITOR", cab.string()}}, 0, with_cab, ""},
        {"VISUAL before EDITOR",
         {{"VISUAL", cab.string()}, {"EDITOR", fail.string()}},
         0,
         with_cab,
         ""},
        {"an editor command with words", {{"EDITOR", "sh " + cab.string()}}, 0, with_cab, ""},
        {"an editor that fails",
         {{"EDITOR", fail.string()}},
         2,
         original,
         "edit: the editor (" + fail.string() + ") ended with status 3: NOTE.WD left as it was"},
        {"no change",
         {{"EDITOR", "true"}},
         0,
         original,
         "NOTE.WD: window 2 unchanged, the file left as it was"},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set after the file is written, and unlike the usual 0644, so a replacement made with
        // default permissions would show below.
        write_file(dir.path / "NOTE.WD", original);
        ::chmod((dir.path / "NOTE.WD").c_str(), 0640);
        const program_result r = edit(c.editors, {"NOTE.WD", "2"});
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        EXPECT_EQ(read_file(dir.path / "NOTE.WD"), c.file);
        // An empty c.err is found at position 0, so the cases without a message do not check
        // standard error.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(left_in_tmp(), std::vector<std::string>{}) << "the editor's file is removed";
        EXPECT_EQ(fs::status(dir.path / "NOTE.WD").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    // NOTE.WD has three windows, so 4 is the first number out of range.
    const program_result missing = edit({{"EDITOR", cab.string()}}, {"NOTE.WD", "4"});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.err.find("NOTE.WD: no window 4 (it has 3)"), std::string::npos);
}

TEST_F(NotesEdit, ATextThatCannotBeStoredIsKeptForTheUser) {
    const std::string original = read_file(disk / "NOTE.WD");
    const fs::path euro = script("euro.sh", "sed -i '1s/$/ at 5 €/' \"$1\"");
    const program_result r = edit({{"EDITOR", euro.string()}}, {"NOTE.WD", "2"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(read_file(dir.path / "NOTE.WD"), original);
    const std::vector<std::string> kept = left_in_tmp();
    // Must stop the test on failure, since kept[0] is read from here on.
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_NE(r.err.find(kept[0] + ":1:20: U+20AC cannot be held in a window's text"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("NOTE.WD left as it was; the edited text is kept in " + kept[0]),
              std::string::npos)
        << r.err;
    // The kept text is UTF-8: 19 bytes up to the euro sign, 3 for the sign, 1 for the LF and 3 for
    // the line glyph make 26.
    EXPECT_EQ(read_file(kept[0]).substr(0, 26), "Phone numbers at 5 €\n─");
    // Removed so that the count at the end of the test sees the over-long text's file alone.
    fs::remove(kept[0]);

    // With --translit the euro sign becomes EUR.
    const program_result translit =
        edit({{"EDITOR", euro.string()}}, {"--translit", "NOTE.WD", "2"});
    EXPECT_EQ(translit.exit_code, 0) << translit.err;
    EXPECT_EQ(read_file(dir.path / "NOTE.WD"),
              replaced(original, "Phone numbers", "Phone numbers at 5 EUR"));

    // Too long for the store: refused, and kept.
    const fs::path long_text = script("long.sh", "head -c 72000 /dev/zero | tr '\\0' x >> \"$1\"");
    // The --translit run changed the file, so it is put back before the next refusal is checked
    // against original.
    write_file(dir.path / "NOTE.WD", original);
    // The 72000 letters added to window 1 pass the store's 71679 bytes by themselves, whatever
    // else the file holds.
    const program_result large = edit({{"EDITOR", long_text.string()}}, {"NOTE.WD", "1"});
    EXPECT_EQ(large.exit_code, 2);
    EXPECT_NE(large.err.find("NOTE.WD: refused: its window data would take"), std::string::npos)
        << large.err;
    EXPECT_EQ(read_file(dir.path / "NOTE.WD"), original);
    EXPECT_EQ(left_in_tmp().size(), 1U);
}

// Every message of MENU.WD, its escapes among them, comes back byte for byte from the editor's
// form: here with one letter put before its first line.
TEST_F(NotesEdit, EveryWindowOfTheMessageFileComesBackWhole) {
    fs::copy_file(disk / "MENU.WD", dir.path / "MENU.WD");
    const std::string original = read_file(disk / "MENU.WD");
    const fs::path prefix = script("x.sh", "sed -i '1s/^/X/' \"$1\"");
    // The windows' places in the file: a NUL and three bytes, then the text.
    std::vector<std::size_t> starts;
    // The first window starts right after the 32-byte header. The search for the next NUL begins
    // at the text, at + 4, so the three number bytes are not searched and an empty text finds the
    // next window at once. The file's final NUL lies at size - 1 and ends the loop without being
    // counted.
    for (std::size_t at = 32; at + 1 < original.size(); at = original.find('\0', at + 4))
        starts.push_back(at);
    ASSERT_EQ(starts.size(), 70U);
    std::string expected = original;
    for (std::size_t n = 1; n <= starts.size(); ++n) {
        SCOPED_TRACE(n);
        const program_result r =
            edit({{"EDITOR", prefix.string()}}, {"MENU.WD", std::to_string(n)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // starts holds places in the original file, and each earlier edit has put one byte before
        // this window. Window 1 takes its X at 32 + 4 + 0 = 36, window 3 at starts[2] + 4 + 2.
        expected.insert(starts[n - 1] + 4 + (n - 1), "X");
        // The edits add up in one file, so a wrong result would spoil the comparisons after it;
        // the test stops at the first.
        ASSERT_EQ(read_file(dir.path / "MENU.WD"), expected);
    }
    // Checks the test's own premise: without a byte 2 in the file, the loop would prove nothing
    // about escapes.
    EXPECT_NE(original.find('\2'), std::string::npos) << "the messages hold escapes";
}

TEST_F(NotesEdit, TranslitOnImport) {
    write_file(dir.path / "in.txt",
               "\u201Cquoted\u201D \u2018single\u2019 \u2013 en \u2014 em\u2026 "
               "5\u00A0\u20AC\u202Fnet\n");
    const program_result refused = run_program_with_args(
        QV_NOTES_BIN, {"import", "-o", "T.WD", "in.txt"}, {}, "", dir.path.string());
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("in.txt:1:1: U+201C cannot be held"), std::string::npos)
        << refused.err;
    const program_result r = run_program_with_args(
        QV_NOTES_BIN, {"import", "--translit", "-o", "T.WD", "in.txt"}, {}, "", dir.path.string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The no-break space becomes byte FF and the narrow one a plain blank. The literal is split
    // after \xFF because the E of EUR would otherwise be read as another hex digit.
    EXPECT_EQ(read_file(dir.path / "T.WD"), settings_header("NORM") +
                                                window(38, 10, 4,
                                                       "\"quoted\" 'single' - en -- em... 5\xFF"
                                                       "EUR net") +
                                                nul);
}

} // namespace

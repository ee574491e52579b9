// The same files converted by the installer (keys F and G, headless) and by quorvel-notes
// (import and export with --format px) give the same bytes: one set of format rules.
#include "px_file_builder.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

// Bytes of every value, GS, CR and LF among them, from a fixed seed.
std::string scrambled(std::size_t length, std::uint32_t seed) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto b = static_cast<std::uint8_t>(seed >> 16);
        const std::uint8_t pick = b % 16;
        bytes += pick == 0   ? '\x1D'
                 : pick == 1 ? '\r'
                 : pick == 2 ? '\n'
                 : pick < 5  ? ' '
                 : pick < 7  ? static_cast<char>('0' + b % 10)
                             : static_cast<char>(b);
    }
    return bytes;
}

// PX files as other programs leave them, each with a turn the reader has to take.
const std::vector<std::pair<std::string, std::string>> px_files = {
    {"NOTE.PX", px_front() + "40 12 4\r\nShopping\r\nbread\r\n\r\nmilk" + gs + "\r\n" +
                    "38 10 4\r\nOne line" + gs + "\r\n"},
    {"ODD.PX", "not the usual front" + gs + "\n0 300 7\nLF only\nlines\n" + gs + "\n" +
                   "no numbers\r\ntext\r" + gs + "\r\n40\t12 4\r\ntab in the header" + gs +
                   "\r\n\r\n9 9 9\r\nCR only\rline ends\r\r\nand NUL " + nul +
                   "here, \2Bescape, \x9C\xAB\xFB" + gs + "\r\n20 5\r\nno final GS"},
    {"EMPTY.PX", px_front()},
    {"NOGS.PX", "ARGS: 80\r\nno separator anywhere\r\n"},
    {"JUNK.PX", px_front() + scrambled(6000, 2026)},
    {"JUNK2.PX", scrambled(3000, 7)},
};

// Window-data files as the installer and the tool write them.
std::vector<std::pair<std::string, std::string>> wd_files() {
    return {
        {"NOTE.WD", read_file(disk / "NOTE.WD")},
        {"MENU.WD", read_file(disk / "MENU.WD")},
        {"WORK.WD", settings_header("NORM") + window(20, 5, 4, "Call back\1\1tomorrow \2Bnow\2N") +
                        window(255, 1, 255, "\x80\xFF\x7F\x03 wide") +
                        window(38, 10, 4, "ends in an escape\2") + window(38, 10, 4, "") + nul},
        {"HEAD.WD", settings_header("NORM")},
    };
}

struct NotesDifferential : ::testing::Test {
    temp_dir root;
    fs::path c_drive = root.path / "C";
    fs::path d_drive = root.path / "D";
    fs::path tool_dir = root.path / "tool";

    void SetUp() override {
        fs::create_directories(c_drive / "PX");
        fs::create_directories(c_drive / "QV");
        fs::create_directories(d_drive);
        fs::create_directories(tool_dir);
        for (const char* name : {"MENU.WD", "GLOBAL.GA", "NORM.LA", "SCREEN"})
            fs::copy_file(disk / name, d_drive / name);
        // A window-data file names the settings file its load reads; MENU.WD names MENU.LA.
        fs::copy_file(disk / "NORM.LA", d_drive / "MENU.LA");
    }

    program_result installer(const std::string& keys) {
        return run_program(QV_INSTALLER_BIN,
                           {{"QV_DRIVES", "C=" + c_drive.string() + ";D=" + d_drive.string()},
                            {"QV_CURRENT", "D:\\"},
                            {"QV_KEYS", keys}});
    }

    program_result notes(const std::vector<std::string>& args) {
        return run_program_with_args(QV_NOTES_BIN, args, {}, "", tool_dir.string());
    }
};

std::string with_extension(const std::string& name, const std::string& extension) {
    return name.substr(0, name.size() - 2) + extension;
}

TEST_F(NotesDifferential, KeyFAndImportWriteTheSameWindowData) {
    for (const auto& [name, bytes] : px_files) write_file(c_drive / "PX" / name, bytes);
    const program_result f = installer("F <Space> <Enter> <Enter> <wait:1> <Esc> <Esc>");
    ASSERT_EQ(f.exit_code, 0) << f.err;
    for (const auto& [name, bytes] : px_files) {
        SCOPED_TRACE(name);
        write_file(tool_dir / name, bytes);
        const std::string wd = with_extension(name, "WD");
        const program_result r = notes({"import", "--format", "px", "-o", wd, name});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string by_installer = read_file(c_drive / "QV" / wd);
        ASSERT_FALSE(by_installer.empty());
        EXPECT_EQ(read_file(tool_dir / wd), by_installer);
    }
    // One case by its rules: the numbers 0 and 300 give 38 (the default for a 0) and 44 (300's
    // low byte); an LF alone ends a line as CR LF does; a header line without numbers gives the
    // defaults and is no text.
    EXPECT_EQ(read_file(tool_dir / "ODD.WD").substr(32, 24),
              window(38, 44, 7, "LF only\1lines\1") + nul + "\x26\x0A\x04te");
}

TEST_F(NotesDifferential, KeyGAndExportWriteTheSamePxFiles) {
    for (const auto& [name, bytes] : wd_files()) write_file(c_drive / "QV" / name, bytes);
    const program_result g = installer("G <Space> <Enter> <Enter> <wait:1> <Esc> <Esc>");
    ASSERT_EQ(g.exit_code, 0) << g.err;
    for (const auto& [name, bytes] : wd_files()) {
        SCOPED_TRACE(name);
        write_file(tool_dir / name, bytes);
        const std::string px = with_extension(name, "PX");
        // The installer mends a file of its header alone as no windows; the tool only when
        // asked to.
        const std::vector<std::string> repair =
            name == "HEAD.WD" ? std::vector<std::string>{"--repair"} : std::vector<std::string>{};
        std::vector<std::string> args{"export", "--format", "px", "-o", px, name};
        args.insert(args.begin() + 1, repair.begin(), repair.end());
        const program_result r = notes(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string by_installer = read_file(c_drive / "PX" / px);
        ASSERT_FALSE(by_installer.empty());
        EXPECT_EQ(read_file(tool_dir / px), by_installer);
        // And the window-data file itself through JSON, byte for byte.
        args = {"export", "-f", "json", "-o", "back.json", name};
        args.insert(args.begin() + 1, repair.begin(), repair.end());
        ASSERT_EQ(notes(args).exit_code, 0);
        ASSERT_EQ(notes({"import", "-o", "BACK.WD", "back.json"}).exit_code, 0);
        EXPECT_EQ(read_file(tool_dir / "BACK.WD"), name == "HEAD.WD" ? bytes + nul : bytes)
            << "the file of its header alone gets its final NUL";
    }
    EXPECT_EQ(read_file(tool_dir / "WORK.PX"),
              px_front() + "20 5 4\r\nCall back\r\n\r\ntomorrow BnowN" + gs + "\r\n" +
                  "255 1 255\r\n\x80\xFF\x7F\x03 wide" + gs + "\r\n" +
                  "38 10 4\r\nends in an escape" + gs + "\r\n38 10 4\r\n" + gs + "\r\n");
}

} // namespace

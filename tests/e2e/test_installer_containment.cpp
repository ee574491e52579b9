// The real installer, headless, on a drive holding symbolic links: MENU.WD and the current
// directory are never reached through a link that leads out of the mount.
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "run_program.h"
#include "screen_dumps.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace qv::platform;
using namespace qv::test;

namespace fs = std::filesystem;

namespace {

// Runs the installer once for each way a symbolic link can stand before MENU.WD or the current
// directory. Each case gets a fresh root with a drive directory and an outside directory beside
// it, and its set_up function lays the links. The run's exit status and either its last screen or
// its error text are compared with the case, and the outside tree must be the same before and
// after.
struct link_case {
    const char* what;
    // Called when both directories exist and outside already holds a valid MENU.WD.
    std::function<void(const fs::path& drive, const fs::path& outside)> set_up;
    const char* current; // QV_CURRENT, or nullptr for the root of C:
    int exit_code;
    const char* status_line; // the last screen's bottom line, or nullptr when no screen
};

TEST(InstallerContainment, MessageFileAndCurrentDirectoryBehindLinks) {
    const link_case cases[] = {
        {"MENU.WD links to an outside file",
         [](const fs::path& c, const fs::path& out) {
             // A relative target is resolved from the directory that holds the link, so this leads
             // from the drive up to the root and into outside.
             fs::create_symlink("../outside/MENU.WD", c / "MENU.WD");
             (void)out;
         },
         nullptr, 1, "Cant find MENU.WD"},
        {"MENU.WD links by an absolute path to an outside file",
         [](const fs::path& c, const fs::path& out) {
             fs::create_symlink(out / "MENU.WD", c / "MENU.WD");
         },
         nullptr, 1, "Cant find MENU.WD"},
        {"QV_CURRENT lies in a directory that links out",
         [](const fs::path& c, const fs::path&) { fs::create_symlink("../outside", c / "LINKED"); },
         "C:\\LINKED", 2, nullptr},
        {"QV_CURRENT lies below a directory that links out",
         [](const fs::path& c, const fs::path& out) {
             // The directory and its message file are real and valid, so a refusal can only be due
             // to the link on the way.
             fs::create_directory(out / "SUB");
             write_file(out / "SUB" / "MENU.WD", minimal_message_file());
             fs::create_symlink(out, c / "LINKED");
         },
         "C:\\LINKED\\SUB", 2, nullptr},
        {"MENU.WD links inside the drive",
         [](const fs::path& c, const fs::path&) {
             // Links as such are allowed: this target stays within the mount, and the start must
             // succeed.
             fs::create_directory(c / "DATA");
             write_file(c / "DATA" / "MENU.WD", minimal_message_file());
             fs::create_symlink("DATA/MENU.WD", c / "MENU.WD");
         },
         nullptr, 0, ""},
        {"QV_CURRENT links to a directory inside the drive",
         [](const fs::path& c, const fs::path&) {
             // The drive's root has no MENU.WD of its own, so a clean exit shows that the file was
             // found through LINKED.
             fs::create_directory(c / "REAL");
             write_file(c / "REAL" / "MENU.WD", minimal_message_file());
             fs::create_symlink("REAL", c / "LINKED");
         },
         "C:\\LINKED", 0, ""},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir root;
        const fs::path drive = root.path / "c";
        const fs::path outside = root.path / "outside";
        fs::create_directories(drive);
        fs::create_directories(outside);
        // A usable file is the bait: if a link out were followed, the installer would start
        // instead of stopping.
        write_file(outside / "MENU.WD", minimal_message_file());
        c.set_up(drive, outside);
        // Taken after set_up, because a case may add files of its own to outside; an earlier
        // snapshot would report them as changes.
        const std::map<std::string, std::string> beyond = snapshot_tree(outside);

        std::map<std::string, std::string> env = {
            {"QV_DRIVES", "C=" + drive.string()},
            {"QV_SCREEN", (root.path / "screen.txt").string()},
            {"QV_KEYS", "<Esc> x"}, // Esc for the report of the missing SCREEN
        };
        if (c.current != nullptr) env["QV_CURRENT"] = c.current;
        program_result result = run_program(QV_INSTALLER_BIN, env);

        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        std::string dumps = read_file(root.path / "screen.txt");
        // Status 2 means the settings were refused before anything was drawn, so there is no dump
        // and the reason is looked for on standard error.
        if (c.status_line == nullptr) {
            EXPECT_EQ(count_screen_dumps(dumps), 0);
            EXPECT_NE(
                result.err.find(std::string("QV_CURRENT: no such directory \"") + c.current + "\""),
                std::string::npos)
                << result.err;
        } else {
            screen_dump screen;
            ASSERT_TRUE(last_screen_dump(dumps, screen));
            std::string line = c.status_line;
            // Index 24 is the last of 25 rows. The dump keeps full rows, so the text is padded to
            // 80: "Cant find MENU.WD" has 17 characters and gets 63 blanks.
            EXPECT_EQ(screen.lines[24], line + std::string(80 - line.size(), ' '));
        }
        EXPECT_EQ(snapshot_tree(outside), beyond);
    }
}

} // namespace

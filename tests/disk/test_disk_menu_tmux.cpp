// The installer on the built disk in a real terminal (an 80 x 25 tmux pane): the menu box of
// MENU.WD in the bottom-right corner with its double frame in the right glyphs and colours, H
// and any key back to the menu, R with the version on the status line, X to the end.
#include "installer_fixture.h"
#include "run_program.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> rows_of(const std::string& pane) {
    std::vector<std::string> rows;
    for (std::size_t at = 0, next; at < pane.size(); at = next + 1) {
        next = pane.find('\n', at);
        if (next == std::string::npos) next = pane.size();
        rows.push_back(pane.substr(at, next - at));
    }
    return rows;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The installer in a tmux pane of 80 x 25: the built disk as A: (write-protected, current) and
// an empty C:, its exit status kept.
struct disk_session {
    temp_dir dir;
    tmux_session tmux{"disk-menu"};

    disk_session() {
        const std::string d = dir.path.string();
        fs::create_directory(dir.path / "c");
        write_file(dir.path / "run.sh", "QV_DRIVES='A=" + std::string(QV_DISK_DIR) + ",ro;C=" + d +
                                            "/c' QV_CURRENT='A:\\' " + QV_INSTALLER_BIN +
                                            "; echo $? > " + d + "/status; sleep 30\n");
    }
    bool start() const { return tmux.start(dir.path / "run.sh", 25, 80, "xterm-256color"); }
    std::string pane(bool escapes = false) const { return tmux.pane(escapes); }
    bool shows(const std::string& text) const { return tmux.pane_shows(text); }
    bool hides(const std::string& text) const { return tmux.pane_hides(text); }
    void send(const std::string& keys) const { tmux.send(keys); }
};

const std::string shade = "\u2591";

TEST(DiskMenuTerminal, MenuBoxHelpVersionAndEnd) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    disk_session session;
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.shows("X  Leave the installation")) << session.pane();

    // The glyphs: the box's frame from column 32 and row 11 to column 80 and row 24.
    std::vector<std::string> rows = rows_of(session.pane());
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[10], repeat(shade, 31) + "\u2554" + repeat("\u2550", 47) + "\u2557");
    EXPECT_EQ(rows[11], repeat(shade, 31) + "\u2551QUORVEL 1.12 INSTALLATION" +
                            std::string(22, ' ') + "\u2551");
    EXPECT_EQ(rows[23], repeat(shade, 31) + "\u255A" + repeat("\u2550", 47) + "\u255D");
    EXPECT_EQ(rows[24].rfind(" QUORVEL Installation - Select menu letter", 0), 0u);

    // The colours of colour set 1: the frame bright white (0F), the title in the highlight,
    // bright yellow on blue (1E), the menu's text bright white on blue (1F), the pattern dark
    // grey (08), the status line black on cyan (30).
    std::vector<std::string> coloured = rows_of(session.pane(true));
    ASSERT_GE(coloured.size(), 25u);
    EXPECT_NE(coloured[10].find("\x1b[97m\u2554" + repeat("\u2550", 47) + "\u2557"),
              std::string::npos)
        << coloured[10];
    EXPECT_NE(coloured[11].find("\u2551\x1b[93m\x1b[44mQUORVEL 1.12 INSTALLATION\x1b[97m"),
              std::string::npos)
        << coloured[11];
    EXPECT_EQ(coloured[11].rfind("\x1b[90m" + shade, 0), 0u) << coloured[11];
    EXPECT_NE(coloured[24].find("\x1b[30m\x1b[46m QUORVEL Installation"), std::string::npos)
        << coloured[24];

    // H shows the help; any key returns to the menu.
    session.send("h");
    ASSERT_TRUE(session.shows("QUORVEL 1.12 INSTALLATION - HELP")) << session.pane();
    EXPECT_TRUE(session.hides("X  Leave the installation")) << session.pane();
    session.send("q");
    ASSERT_TRUE(session.shows("X  Leave the installation")) << session.pane();
    EXPECT_TRUE(session.hides("INSTALLATION - HELP")) << session.pane();

    // R puts the version on the status line; the next key only dismisses it.
    session.send("r");
    ASSERT_TRUE(wait_for([&] { return rows_of(session.pane())[24].rfind(" 1.12", 0) == 0; }, 10))
        << session.pane();
    session.send("x");
    ASSERT_TRUE(session.shows("QUORVEL Installation - Select menu letter")) << session.pane();
    EXPECT_TRUE(session.shows("X  Leave the installation")) << session.pane();
    EXPECT_TRUE(read_file(session.dir.path / "status").empty()); // x did not end the run

    session.send("X");
    ASSERT_TRUE(wait_for([&] { return !read_file(session.dir.path / "status").empty(); }, 10));
    EXPECT_EQ(read_file(session.dir.path / "status"), "0\n");
}

} // namespace

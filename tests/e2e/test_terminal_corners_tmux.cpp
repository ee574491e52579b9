// The installer in tmux panes as the terminals it meets least often: one that wraps as soon as
// its last column is printed (ansi), 8-colour consoles with and without half-bright (cons25,
// ansi), a console that grows before the end (linux) and the Linux console outside a UTF-8
// locale. What the pane shows is read back, and the bytes the installer sent where they say more.
#include "installer_fixture.h"
#include "run_program.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// The built disk on drive C: (the run's directory).
void copy_disk(const temp_dir& dir) {
    for (const auto& entry : fs::directory_iterator(QV_DISK_DIR))
        fs::copy_file(entry.path(), dir.path / entry.path().filename());
}

// The installer with `environment`, started once the pane's output is recorded into `bytes`;
// its exit status into `status`, printed after it as "rc=N" with no line feed, so that the
// cursor stays where the installer left it.
fs::path write_script(const temp_dir& dir, const std::string& environment) {
    const std::string d = dir.path.string();
    write_file(dir.path / "run.sh", "while [ ! -e " + d + "/go ]; do sleep 0.05; done; " + "env " +
                                        environment + " QV_DRIVES=C=" + d + " " + QV_INSTALLER_BIN +
                                        "; s=$?; echo $s > " + d +
                                        "/status; printf 'rc=%s' $s; sleep 30\n");
    return dir.path / "run.sh";
}

// Starts the script in a pane of `rows` x `columns` and records what the pane is sent.
bool start_recorded(const tmux_session& session, const temp_dir& dir, const fs::path& script,
                    int rows = 25, int columns = 80) {
    if (!session.start(script, rows, columns)) return false;
    const std::string d = dir.path.string();
    if (std::system((session.tmux + " pipe-pane -o -t qv 'cat >> " + d + "/bytes'").c_str()) != 0)
        return false;
    write_file(dir.path / "go", "");
    return true;
}

bool ended(const temp_dir& dir) {
    return wait_for([&] { return !read_file(dir.path / "status").empty(); }, 10);
}

// One cell of the pane as capture-pane -e gives it: the glyph and its colours (-1 default).
struct pane_cell {
    std::string glyph;
    int foreground = -1;
    int background = -1;
    bool bold = false;
};

// The pane's rows cell by cell, the renditions of capture-pane -e applied (they carry on from
// row to row).
std::vector<std::vector<pane_cell>> pane_cells(const std::string& escaped) {
    std::vector<std::vector<pane_cell>> rows;
    pane_cell pen;
    for (const std::string& line : pane_lines(escaped)) {
        std::vector<pane_cell> row;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                std::size_t j = i + 2;
                std::vector<int> numbers{0};
                for (; j < line.size() &&
                       (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ';');
                     ++j) {
                    if (line[j] == ';')
                        numbers.push_back(0);
                    else
                        numbers.back() = numbers.back() * 10 + (line[j] - '0');
                }
                if (j < line.size() && line[j] == 'm') {
                    for (const int n : numbers) {
                        if (n == 0) {
                            pen = pane_cell{};
                        } else if (n == 1) {
                            pen.bold = true;
                        } else if (n == 22) {
                            pen.bold = false;
                        } else if (n >= 30 && n <= 37) {
                            pen.foreground = n - 30;
                        } else if (n >= 40 && n <= 47) {
                            pen.background = n - 40;
                        } else if (n == 39) {
                            pen.foreground = -1;
                        } else if (n == 49) {
                            pen.background = -1;
                        }
                    }
                }
                i = j + 1;
                continue;
            }
            std::size_t length = 1;
            const auto lead = static_cast<unsigned char>(line[i]);
            if (lead >= 0xF0)
                length = 4;
            else if (lead >= 0xE0)
                length = 3;
            else if (lead >= 0xC0)
                length = 2;
            pane_cell cell = pen;
            cell.glyph = line.substr(i, length);
            row.push_back(cell);
            i += length;
        }
        rows.push_back(row);
    }
    return rows;
}

const std::string title = " QUORVEL Installation - Select menu letter";
const std::string shade = "\u2591";

// ansi wraps at once (am without xenl): the status line's last cell comes by an insertion, the
// whole picture stands where it belongs (row 1 blank, the pattern from row 2, the title on row
// 25) and the run ends as usual.
TEST(TerminalCorners, TerminalThatWrapsAtOnceShowsTheWholeScreenInPlace) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    copy_disk(dir);
    tmux_session session("wrap-at-once");
    ASSERT_TRUE(start_recorded(session, dir, write_script(dir, "TERM=ansi")));
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    // Trailing blanks kept (-N): the status line's last cell is one.
    const std::vector<std::vector<pane_cell>> cells =
        pane_cells(capture(session.tmux + " capture-pane -p -e -N -t qv"));
    ASSERT_GE(cells.size(), 25u);
    EXPECT_TRUE(cells[0].empty() || cells[0][0].glyph == " ");
    ASSERT_GE(cells[1].size(), 80u);
    EXPECT_EQ(cells[1][0].glyph, shade);
    EXPECT_EQ(cells[1][79].glyph, shade);
    const std::vector<std::string> lines = pane_lines(session.pane());
    EXPECT_EQ(lines[24].rfind(title, 0), 0u) << lines[24];
    // The last cell is in the status line's colours (black on cyan in set 1), like the one
    // before it, where it was printed first.
    ASSERT_EQ(cells[24].size(), 80u);
    EXPECT_EQ(cells[24][79].background, cells[24][78].background);
    EXPECT_EQ(cells[24][79].background, 6);
    const std::string bytes = read_file(dir.path / "bytes");
    EXPECT_NE(bytes.find("\x1b[25;79H"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[1@"), std::string::npos) << "the cell inserted into place";
    EXPECT_EQ(bytes.find("\x1b[25;80H"), std::string::npos);
    session.send("X");
    ASSERT_TRUE(ended(dir)) << session.pane();
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
}

// Eight colours: cons25's half-bright is bold black, sent after the colours, so the desktop
// pattern of set 1 (dark grey on black) is the console's dark grey, not bright white; ansi has no
// half-bright, and the pattern of set 2 (dark grey on light grey) is bold black on white, not
// white on white. No glyph anywhere is drawn in its background's colour (bold counting as the
// bright half of the colours, as on these consoles).
TEST(TerminalCorners, DarkGreyShowsOnEightColours) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    struct grey_case {
        const char* term;
        const char* keys; // typed at the menu before the look
        int row;          // a row whose last cell is of the pattern, 0-based
        int foreground;
        int background;
    };
    const grey_case cases[] = {
        {"cons25", "", 1, 0, 0},
        {"ansi", "E L 2 Enter", 1, 0, 7},
    };
    for (const grey_case& c : cases) {
        SCOPED_TRACE(c.term);
        temp_dir dir;
        copy_disk(dir);
        tmux_session session(std::string("grey-") + c.term);
        ASSERT_TRUE(start_recorded(session, dir, write_script(dir, std::string("TERM=") + c.term)));
        ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
        if (*c.keys != '\0') {
            session.send(c.keys);
            ASSERT_TRUE(session.pane_shows("Element 1 of 11")) << session.pane();
        }
        std::vector<std::vector<pane_cell>> cells;
        // The screen settles on the look wanted.
        const bool settled = wait_for(
            [&] {
                cells = pane_cells(session.pane(true));
                const auto row = static_cast<std::size_t>(c.row);
                return cells.size() > row && cells[row].size() == 80 &&
                       cells[row][79].glyph == shade && cells[row][79].background == c.background;
            },
            10);
        ASSERT_TRUE(settled) << session.pane(true);
        const pane_cell& pattern = cells[static_cast<std::size_t>(c.row)][79];
        EXPECT_EQ(pattern.foreground, c.foreground);
        EXPECT_TRUE(pattern.bold);
        for (std::size_t r = 0; r < cells.size(); ++r)
            for (std::size_t col = 0; col < cells[r].size(); ++col) {
                const pane_cell& cell = cells[r][col];
                if (cell.glyph == " " || cell.foreground < 0) continue;
                // Bold is the bright half of the colours here (cons25's dark grey is bold black).
                EXPECT_NE(cell.foreground + (cell.bold ? 8 : 0), cell.background)
                    << "row " << r << " column " << col;
            }
        if (*c.keys != '\0') {
            // Out of the set-up first: Esc and X at once would be Alt-X.
            session.send("Escape");
            ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
        }
        session.send("X");
        ASSERT_TRUE(ended(dir)) << session.pane();
        EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    }
}

// The Linux console (no alternate screen) grown from 80 x 25 to 100 x 30: after X the screen is
// cleared and the shell's prompt starts on the bottom row of the new size.
TEST(TerminalCorners, GrownConsoleIsLeftWithTheCursorOnItsBottomRow) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    for (const char* term : {"linux", "vt100", "ansi"}) {
        SCOPED_TRACE(term);
        temp_dir dir;
        copy_disk(dir);
        tmux_session session(std::string("grown-") + term);
        ASSERT_TRUE(start_recorded(session, dir, write_script(dir, std::string("TERM=") + term)));
        ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
        session.resize(30, 100);
        std::vector<std::string> lines;
        ASSERT_TRUE(session.pane_lines_until(
            [](const std::vector<std::string>& l) {
                return l.size() >= 27 && l[26].find(title) != std::string::npos;
            },
            lines))
            << session.pane();
        session.send("X");
        ASSERT_TRUE(ended(dir)) << session.pane();
        ASSERT_TRUE(session.pane_shows("rc=0")) << session.pane();
        lines = pane_lines(session.pane());
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find_first_not_of(' ') != std::string::npos) shown.push_back(i);
        EXPECT_EQ(shown, std::vector<std::size_t>({29})) << session.pane();
        EXPECT_EQ(capture(session.tmux + " display-message -p -t qv '#{cursor_y}'"), "29\n");
    }
}

// The Linux console in the C locale: frames of + - | and the pattern of ':', all plain ASCII; the
// console's line-drawing set, which its UTF-8 mode ignores, is never shifted to.
TEST(TerminalCorners, LinuxConsoleOutsideUtf8DrawsFramesInAscii) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    copy_disk(dir);
    tmux_session session("linux-ascii");
    ASSERT_TRUE(start_recorded(session, dir, write_script(dir, "LC_ALL=C TERM=linux")));
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    const std::vector<std::string> lines = pane_lines(session.pane());
    ASSERT_GE(lines.size(), 25u);
    EXPECT_EQ(lines[1], std::string(80, ':')) << lines[1];
    bool frame_top = false;
    bool frame_side = false;
    for (const std::string& line : lines) {
        frame_top = frame_top || line.find("+--------------------") != std::string::npos;
        frame_side = frame_side || line.find("|  ") != std::string::npos;
    }
    EXPECT_TRUE(frame_top) << session.pane();
    EXPECT_TRUE(frame_side) << session.pane();
    session.send("X");
    ASSERT_TRUE(ended(dir)) << session.pane();
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    const std::string bytes = read_file(dir.path / "bytes");
    for (const char c : bytes) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte above 7Fh";
        ASSERT_NE(c, '\x0e') << "shifted to the line-drawing set";
    }
}

} // namespace

// The tasks in a real terminal: the disk copied with B, the printer set with C, older notes
// converted with F through a typed directory, every key typed into a tmux pane and the files
// the run wrote read back.
#include "run_program.h"
#include "temp_dir.h"
#include "tmux_run.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

TEST(TasksTerminal, CopyPrinterAndConversionTypedInATerminal) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    const fs::path c = dir.path / "c";
    fs::create_directories(c / "OLD");
    // One note of two lines, 40 x 6, in the older program's file.
    write_file(c / "OLD" / "DIARY.PX", std::string("ARGS: 80\r\n\x1d\r\n40 6 4\r\nFirst line\r\n"
                                                   "second line\x1d\r\n"));
    tmux_session session("tasks");
    ASSERT_NO_FATAL_FAILURE(
        start_installer_in_tmux(session, dir.path, "A=" + disk.string() + ",ro;C=" + c.string()));

    ASSERT_NO_FATAL_FAILURE(choose_copy_from_a_to_c(session));
    session.send("Space");
    ASSERT_TRUE(session.pane_shows("All files have been copied.")) << session.pane();
    EXPECT_TRUE(session.pane_shows("A:SCREEN -> C:\\QV\\SCREEN")) << session.pane();
    for (const auto& entry : fs::directory_iterator(disk))
        EXPECT_EQ(read_file(c / "QV" / entry.path().filename()), read_file(entry.path()))
            << entry.path().filename();

    session.send("q");
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    const std::string global_before = read_file(c / "QV" / "GLOBAL.GA");
    session.send("c");
    ASSERT_TRUE(session.pane_shows("Press the letter of your printer type:")) << session.pane();
    session.send("a");
    ASSERT_TRUE(session.pane_shows("The set-up is finished.")) << session.pane();
    const std::string global = read_file(c / "QV" / "GLOBAL.GA");
    EXPECT_NE(global, global_before);
    EXPECT_NE(global.find(std::string("\\027E\0\\027-1\0\\027-0\\027F\0", 24)), std::string::npos)
        << "the three texts of type A, as written";

    session.send("q");
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    session.send("f");
    ASSERT_TRUE(session.pane_shows("Press Space to go on")) << session.pane();
    session.send("Space");
    ASSERT_TRUE(session.pane_shows("(C:\\PX\\) >")) << session.pane();
    // The older program's directory typed over the one shown, then Quorvel's kept with Enter.
    session.send("BSpace BSpace BSpace BSpace BSpace BSpace");
    session.send("-l 'C:\\OLD'");
    session.send("Enter");
    ASSERT_TRUE(session.pane_shows("(C:\\QV\\) >")) << session.pane();
    session.send("Enter");
    ASSERT_TRUE(session.pane_shows("The conversion is complete.")) << session.pane();
    const std::string notes = read_file(c / "QV" / "DIARY.WD");
    EXPECT_NE(notes.find(std::string("\0\x28\x06\x04"
                                     "First line\x01second line\0",
                                     27)),
              std::string::npos)
        << "the note as one window of 40 x 6";

    session.send("Escape");
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    session.send("X");
    ASSERT_TRUE(wait_for([&] { return !read_file(dir.path / "status").empty(); }, 10));
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
}

} // namespace

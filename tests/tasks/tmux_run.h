// The built installer in a real terminal for the task tests: a tmux pane of 25 x 80 running it
// on the drives given, A:\ current, and the keys of a copy from A: to C: typed into it.
#pragma once

#include "temp_dir.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv::test {

// Starts the installer through a script in `dir` that leaves its process id in dir/pid and its
// exit status in dir/status, and keeps the pane open after it ends; waits for the menu.
inline void start_installer_in_tmux(const tmux_session& session, const std::filesystem::path& dir,
                                    const std::string& drives) {
    const std::string d = dir.string();
    write_file(dir / "run.sh", "QV_DRIVES='" + drives + "' QV_CURRENT='A:\\' bash -c 'echo $$ > " +
                                   d + "/pid; exec " + QV_INSTALLER_BIN + "'; echo $? > " + d +
                                   "/status; sleep 30\n");
    ASSERT_TRUE(session.start(dir / "run.sh", 25, 80, "xterm-256color"));
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
}

// Key B from the menu, from A: to C:, up to the prompt that starts the copy.
inline void choose_copy_from_a_to_c(const tmux_session& session) {
    session.send("b");
    ASSERT_TRUE(session.pane_shows("Type the letter of t")) << session.pane();
    session.send("a");
    session.send("c");
    ASSERT_TRUE(session.pane_shows("Press Space to start")) << session.pane();
}

} // namespace qv::test

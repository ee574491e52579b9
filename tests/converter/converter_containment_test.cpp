// End-to-end runs of IR-TO-QV on a drive holding symbolic links: a link that leads out of the
// mount is never read or written through, one that stays inside works as its target.
#include "converter_process.h"
#include "tree_snapshot.h"
#include "window_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Only this report holds a record; the other three are headings alone, so a full run gives a
// single window.
const std::string notes_report = "NOTES 12:30 Report\r\n\r\nCall the bank\r\n----------\r\n";
const std::string people_report = "Instant-Recall 12:30 People\r\n----------\r\nNAME AND ADDRESS "
                                  "TELEPHONE CATEGORY\r\n----------\r\n";
const std::string schedule_report = "Instant-Recall 12:30 Schedule\r\n----------\r\nDATE TIME "
                                    "SCHEDULE DESCRIPTION CATEGORY\r\n----------\r\n";
const std::string tasks_report = "Instant-Recall 12:30 Tasks\r\n----------\r\nPRI TASK "
                                 "DESCRIPTION DATE CATEGORY\r\n----------\r\n";
// What the reports above give without labels: the file header, then the one note.
const std::string converted =
    "NORM " + std::string(27, '\0') + nul + window_header + "Call the bank" + nul;

// A key for "pause", the default directory and name, and no labels.
const std::string answers = "\n\n\nN";

// Compared with the end of the console text, so the dialogue before it does not matter.
const std::string cannot_create_output = "\n\nc:\\qv\\TEMP.wd could not be created.\n";
const std::string cannot_create_hold = "\n\nhold.$$$ could not be created.\n";

// C: on root/c holding IR (the reports) and QV; root/outside and root/ro lie beyond it, ro is
// mounted read-only as D:.
struct linked_drive {
    // C: is a subdirectory of this one, so that a relative link can climb out of the drive and
    // still land inside the test's own tree.
    temp_dir root;
    fs::path drive() const { return root.path / "c"; }
    fs::path outside() const { return root.path / "outside"; }
    fs::path read_only() const { return root.path / "ro"; }

    linked_drive() {
        for (const fs::path& dir : {drive() / "IR", drive() / "QV", outside() / "IR", read_only()})
            fs::create_directories(dir);
        // The outside reports are the same as those on C:, so a link followed by mistake would
        // give a normal conversion; the case then fails, as it expects the dialogue for a file
        // that could not be opened.
        for (const fs::path& dir : {drive() / "IR", outside() / "IR"}) {
            write_file(dir / "notes", notes_report);
            write_file(dir / "people", people_report);
            write_file(dir / "schedule", schedule_report);
            write_file(dir / "tasks", tasks_report);
        }
        write_file(outside() / "secret.txt", "secret");
        // The directory is an ordinary one on the host: D: is read-only just through ",ro" in
        // QV_DRIVES, so a write let through would show in the snapshot.
        write_file(read_only() / "FILE.TXT", "read only");
    }

    // A relative target counts from the link's own directory: at QV/TEMP.WD,
    // "../../outside/secret.txt" climbs from c/QV to the root and ends at root/outside/secret.txt,
    // while at QV itself "../outside" is enough.
    void link(const fs::path& relative, const std::string& target) const {
        fs::create_symlink(target, drive() / relative);
    }

    // create_symlink fails where a name already stands, so the directory goes first, with
    // everything in it.
    void replace_by_link(const fs::path& relative, const std::string& target) const {
        fs::remove_all(drive() / relative);
        link(relative, target);
    }
};

// One layout of links and what the run must make of it. set_up works on a fresh drive, so no case
// sees another's links.
struct link_case {
    const char* what;
    std::function<void(const linked_drive&)> set_up;
    std::vector<environment_change> environment;
    int status;
    std::string console_end; // how the console ends, or empty when any dialogue is right
    const char* output;      // below C:, the file that must hold the converted bytes, or nullptr
};

// Links that leave C: must fail the run with status 255 when they stand at the output or its
// directory. A report directory that leads out counts as missing instead: the answers hold no key
// for its question, the end of input takes the default N, and the run ends with status 0 and no
// output checked.
TEST(ConverterContainment, LinksOnTheDrive) {
    const link_case cases[] = {
        {"the output is a link to an outside file",
         [](const linked_drive& d) { d.link("QV/TEMP.WD", "../../outside/secret.txt"); },
         {},
         255,
         cannot_create_output,
         nullptr},
        {"the output is an absolute link to an outside file",
         [](const linked_drive& d) { d.link("QV/TEMP.WD", (d.outside() / "secret.txt").string()); },
         {},
         255,
         cannot_create_output,
         nullptr},
        {"the output is a dangling link out",
         [](const linked_drive& d) { d.link("QV/TEMP.WD", "../../outside/new"); },
         {},
         255,
         cannot_create_output,
         nullptr},
        {"C:\\QV links to an outside directory",
         [](const linked_drive& d) { d.replace_by_link("QV", "../outside"); },
         {},
         255,
         cannot_create_output,
         nullptr},
        {"C:\\QV links into the read-only drive",
         [](const linked_drive& d) { d.replace_by_link("QV", "../ro"); },
         {},
         255,
         cannot_create_output,
         nullptr},
        {"the hold file is a link to an outside file: the link goes, the file outside stays",
         [](const linked_drive& d) { d.link("HOLD.$$$", "../outside/secret.txt"); },
         {},
         0,
         "",
         "QV/TEMP.WD"},
        {"a read-only drive holds the hold file's link to a writable file",
         [](const linked_drive& d) {
             // Made directly, since link() works below C:. The hold file belongs in the current
             // directory, here D:, so the converter may neither remove this link nor write through
             // it.
             fs::create_symlink(d.outside() / "secret.txt", d.read_only() / "HOLD.$$$");
         },
         {{"QV_CURRENT", "D:\\"}},
         255,
         cannot_create_hold,
         nullptr},
        {"the report directory links out: its reports do not exist",
         [](const linked_drive& d) { d.replace_by_link("IR", "../outside/IR"); },
         {},
         0,
         "C:\\ir\\notes could not be opened.\n\nIf this file was intentionally left out then "
         "answer <Y>es below.  If \nthis error was not expected, and you would like to restart "
         "this\nprocedure, enter <N>o below.\n\n\t\tCONTINUE (Y\\N) [N]: \n",
         nullptr},
        {"the output links inside the drive",
         [](const linked_drive& d) { d.link("QV/TEMP.WD", "../OTHER.WD"); },
         {},
         0,
         "",
         "OTHER.WD"},
        {"C:\\QV links to a directory inside",
         [](const linked_drive& d) {
             fs::create_directory(d.drive() / "REAL");
             d.replace_by_link("QV", "REAL");
         },
         {},
         0,
         "",
         "REAL/TEMP.WD"},
        {"a report links inside the drive",
         [](const linked_drive& d) {
             fs::create_directory(d.drive() / "DATA");
             // The file moves and the link takes its place at IR/notes, so the report can be
             // reached only through the link.
             fs::rename(d.drive() / "IR" / "notes", d.drive() / "DATA" / "NOTES");
             d.link("IR/notes", "../DATA/NOTES");
         },
         {},
         0,
         "",
         "QV/TEMP.WD"},
        {"the current directory links inside the drive",
         [](const linked_drive& d) {
             // The hold file goes to the directory HERE leads to, which is why WORK is checked for
             // a leftover at the end.
             fs::create_directory(d.drive() / "WORK");
             d.link("HERE", "WORK");
         },
         {{"QV_CURRENT", "C:\\HERE"}},
         0,
         "",
         "QV/TEMP.WD"},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        linked_drive d;
        c.set_up(d);
        // Taken after set_up, so that a link the case itself puts on D: is part of the expected
        // state.
        const std::map<std::string, std::string> beyond = snapshot_tree(d.outside());
        const std::map<std::string, std::string> read_only = snapshot_tree(d.read_only());
        std::vector<environment_change> environment = {
            {"QV_DRIVES", "C=" + d.drive().string() + ";D=" + d.read_only().string() + ",ro"},
            {"QV_CURRENT", std::nullopt}};
        // Appended after the defaults, so a case's QV_CURRENT is meant to replace the one above.
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        converter_result result = run_converter_binary(answers, environment);

        EXPECT_EQ(result.status, c.status) << result.console << result.errors;
        EXPECT_TRUE(result.console.ends_with(c.console_end)) << result.console;
        if (c.output != nullptr) {
            // Where the case links the output, this reads the link's target, so the converted
            // bytes must have arrived there.
            EXPECT_EQ(read_file(d.drive() / c.output), converted);
        }
        EXPECT_EQ(snapshot_tree(d.outside()), beyond);
        EXPECT_EQ(snapshot_tree(d.read_only()), read_only);
        // No hold file is left behind; a link the case made stays as it was.
        fs::file_status hold = fs::symlink_status(d.drive() / "HOLD.$$$");
        EXPECT_TRUE(!fs::exists(hold) || fs::is_symlink(hold));
        EXPECT_FALSE(fs::exists(d.drive() / "WORK" / "HOLD.$$$"));
    }
}

TEST(ConverterContainment, CurrentDirectoryThatLinksOutIsRefused) {
    for (const char* target : {"../outside", "ABSOLUTE"}) {
        SCOPED_TRACE(target);
        linked_drive d;
        // The absolute path is known only once the temporary directory exists, so the list holds a
        // word for it; comparing with a std::string compares the text, not the pointers.
        d.link("LINKED", target == std::string("ABSOLUTE") ? d.outside().string() : target);
        const std::map<std::string, std::string> beyond = snapshot_tree(d.outside());
        converter_result result = run_converter_binary(
            answers, {{"QV_DRIVES", "C=" + d.drive().string()}, {"QV_CURRENT", "C:\\LINKED"}});
        // Refused before the conversion starts: the console stays empty, and the error names both
        // the variable and its value.
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.errors.find("QV_CURRENT"), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("C:\\LINKED"), std::string::npos) << result.errors;
        EXPECT_EQ(result.console, "");
        EXPECT_EQ(snapshot_tree(d.outside()), beyond);
    }
}

// The work names are the converter's own: a link standing at IR-TO-QV.$$$ or hold.$$$ goes,
// itself, and the file it led to stays as it was; the output is an ordinary file of its own.
TEST(ConverterContainment, LinksAtTheWorkNamesAreNeverWrittenThrough) {
    struct work_link_case {
        const char* what;
        const char* at;     // below C:
        const char* target; // the link's text
    };
    // The missing file matters too: a write through that link would create PRIV/NEW.TXT, which the
    // snapshot of PRIV then shows.
    const work_link_case cases[] = {
        {"IR-TO-QV.$$$ links to a file inside the drive", "QV/IR-TO-QV.$$$", "../PRIV/DATA.TXT"},
        {"IR-TO-QV.$$$ links to a missing file inside", "QV/IR-TO-QV.$$$", "../PRIV/NEW.TXT"},
        {"IR-TO-QV.$$$ links out of the drive", "QV/IR-TO-QV.$$$", "../../outside/secret.txt"},
        {"hold.$$$ links to a file inside the drive", "HOLD.$$$", "PRIV/DATA.TXT"},
    };
    for (const work_link_case& c : cases) {
        SCOPED_TRACE(c.what);
        linked_drive d;
        write_file(d.drive() / "PRIV" / "DATA.TXT", "private data");
        d.link(c.at, c.target);
        const std::map<std::string, std::string> priv = snapshot_tree(d.drive() / "PRIV");
        const std::map<std::string, std::string> beyond = snapshot_tree(d.outside());
        converter_result result = run_converter_binary(
            answers, {{"QV_DRIVES", "C=" + d.drive().string()}, {"QV_CURRENT", std::nullopt}});
        EXPECT_EQ(result.status, 0) << result.console << result.errors;
        EXPECT_EQ(snapshot_tree(d.drive() / "PRIV"), priv);
        EXPECT_EQ(snapshot_tree(d.outside()), beyond);
        const fs::path output = d.drive() / "QV" / "TEMP.WD";
        // Checked without following links: the contents alone would also match if TEMP.WD were a
        // link to a converted file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
        EXPECT_EQ(read_file(output), converted);
        // symlink_status sees a dangling link as well, where fs::exists on the path would follow
        // it and report nothing there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(d.drive() / "QV" / "IR-TO-QV.$$$")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(d.drive() / "HOLD.$$$")));
    }
}

} // namespace

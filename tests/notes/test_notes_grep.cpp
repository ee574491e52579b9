// quorvel-notes grep as grep is used, on the disk's NOTE.WD and MENU.WD: -i -v -c -l -n -w -F,
// several -e, --color, the exit statuses 0, 1 and 2, and characters under LC_ALL=C.
#include "pty_program.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// Kept as strings because grep prints a file's name as it was given, and the expected outputs are
// put together from the same text.
const std::string note = (fs::path(QV_DISK_DIR) / "NOTE.WD").string();
const std::string menu = (fs::path(QV_DISK_DIR) / "MENU.WD").string();

// The locale is a parameter because it decides whether a dot in an expression stands for a
// character or for a byte.
program_result grep(const std::vector<std::string>& args, const char* locale = "C.UTF-8") {
    std::vector<std::string> all{"grep"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program_with_args(QV_NOTES_BIN, all, {{"LC_ALL", locale}});
}

TEST(NotesGrep, OptionsAsGrepHasThem) {
    struct grep_case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // The counts hold together: 7 lines with 555-01 and 24 without make 31 lines in NOTE.WD. "car"
    // is in two lines, "card" and "car insurance", and -w leaves the second. With -F the dot in
    // 555-01.0 is a plain dot, so the number 555-0100 does not match. A match does not hide an
    // unreadable file: the line is printed and the status is still 2.
    const grep_case cases[] = {
        {"a pattern", {"dentist", note}, 0, "window 3: √ Book the dentist\n"},
        {"-i",
         {"-i", "dentist", note},
         0,
         "window 2: Dentist, High St           555-0187\nwindow 3: √ Book the dentist\n"},
        {"-n", {"-n", "Taxi", note}, 0, "window 2, line 9: Taxi                       555-0100\n"},
        {"-c", {"-c", "555-01", note}, 0, "7\n"},
        {"-c of several files",
         {"-c", "-i", "the dentist", note, menu},
         0,
         note + ": 1\n" + menu + ": 0\n"},
        {"-l", {"-l", "Quorvel", note, menu}, 0, menu + "\n"},
        {"-v -c", {"-v", "-c", "555-01", note}, 0, "24\n"},
        {"-w", {"-w", "-n", "card", note}, 0, "window 1, line 9: Birthday card for Anna\n"},
        {"-w skips a part of a word", {"-w", "Birth", note}, 1, ""},
        {"a part of a word without -w", {"-c", "car", note}, 0, "2\n"},
        {"-w -c", {"-w", "-c", "car", note}, 0, "1\n"},
        {"-F", {"-F", "(by Friday)", note}, 0, "window 3:   Renew the car insurance (by Friday)\n"},
        {"-F takes no expression", {"-F", "555-01.0", note}, 1, ""},
        {"several -e",
         {"-e", "^Taxi", "-e", "Anna$", note},
         0,
         "window 1: Birthday card for Anna\nwindow 2: Taxi                       555-0100\n"},
        {"-e with -w and -i",
         {"-w", "-i", "-e", "TAXI", "-e", "mum", note},
         0,
         "window 2: Mum and Dad                555-0128\nwindow 2: Taxi                       "
         "555-0100\n"},
        {"nothing found", {"caviar", note, menu}, 1, ""},
        {"a bad expression", {"a(", note}, 2, ""},
        {"a file that cannot be read, a match in another",
         {"Taxi", note, "missing.WD"},
         2,
         note + ": window 2: Taxi                       555-0100\n"},
    };
    for (const grep_case& c : cases) {
        SCOPED_TRACE(c.name);
        const program_result r = grep(c.args);
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        // Compared whole, so an extra line fails as surely as a missing one; standard error is
        // shown only when the status is wrong.
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(NotesGrep, ColourOnATerminalOrWhenAsked) {
    // A colour is opened by its code and closed by end, and each is followed by ESC [K, which
    // clears the rest of the line. The expected strings must hold both parts.
    const std::string red = "\33[01;31m\33[K";
    const std::string end = "\33[m\33[K";
    // The blank after the colon is inside the coloured part, so the text of the line starts right
    // after end.
    const std::string colon = "\33[36m\33[K: " + end;
    const std::string place = "\33[32m\33[Kwindow 2, line 9" + end;
    const std::string taxi =
        place + colon + red + "Taxi" + end + "                       555-0100\n";
    EXPECT_EQ(grep({"--color=always", "-n", "Taxi", note}).out, taxi);
    // With two files the name comes first in its own colour. MENU.WD has no match, so the output
    // is still one line.
    EXPECT_EQ(grep({"--colour=always", "-n", "Taxi", note, menu}).out,
              "\33[35m\33[K" + note + end + colon + taxi);
    EXPECT_EQ(grep({"--color", "-n", "Taxi", note}).out,
              "window 2, line 9: Taxi                       555-0100\n")
        << "auto: no colour when not a terminal";
    EXPECT_EQ(grep({"--color=never", "-n", "Taxi", note}).out,
              "window 2, line 9: Taxi                       555-0100\n");
    // Every match of a line painted, none in a line selected by -v.
    EXPECT_NE(
        grep({"--color=always", "-w", "the", note})
            .out.find(": " + end + "  Ring Ken about " + red + "the" + end + " dripping tap\n"),
        std::string::npos);
    // Each pattern's match is painted by itself, and " and " between them stays plain.
    EXPECT_EQ(grep({"--color=always", "-F", "-e", "Mum", "-e", "Dad", note}).out,
              "\33[32m\33[Kwindow 2" + end + colon + red + "Mum" + end + " and " + red + "Dad" +
                  end + "                555-0128\n");
    // A count is printed without colour; 30 of the 31 lines have no x.
    EXPECT_EQ(grep({"--color=always", "-v", "-c", "x", note}).out, "30\n");

    // Here the tool's output is a terminal, so auto must paint. The painted word alone is looked
    // for, since a terminal may turn LF into CR LF.
    const pty_run shown = run_on_pty(25, 80, {{"TERM", "xterm"}},
                                     {QV_NOTES_BIN, "grep", "--color=auto", "Taxi", note});
    ASSERT_TRUE(shown.ended);
    EXPECT_NE(shown.output.find(red + "Taxi" + end), std::string::npos) << shown.output;
}

// Under LC_ALL=C the expressions see bytes: a glyph beyond ASCII is several, and case is
// ASCII's alone.
TEST(NotesGrep, CharactersUnderTheCLocale) {
    // The check mark before "Book" is one character but three bytes in UTF-8, so a single dot
    // matches it here, none do under C, and three dots do again.
    EXPECT_EQ(grep({"-c", "^. Book", note}).out, "1\n");
    EXPECT_EQ(grep({"-c", "^. Book", note}, "C").out, "0\n");
    EXPECT_EQ(grep({"-c", "^... Book", note}, "C").out, "1\n");
    EXPECT_EQ(grep({"-c", "½", note}, "C").out, "1\n") << "a glyph's own bytes still match";
}

} // namespace

// The bash completion of the three commands: each script sourced into bash, its completion
// function asked for the words of a command line as bash would hand them over, and its answers
// compared. The directory the words complete in holds notes, reports and a subdirectory.
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// One row of the completion table. The words go into bash single quotes unescaped, so a word must
// not hold a single quote itself.
struct completion_case {
    const char* name;
    const char* command;
    std::vector<std::string> words; // after the command; the last is the word being completed
    // Listed in byte order, capitals before small letters, because the answers are sorted before
    // the comparison; empty means that no completion may be offered.
    std::vector<std::string> replies;
};

std::string script_of(const std::string& command) {
    return std::string(QV_SOURCE_DIR) + "/packaging/completion/" + command;
}

// The leading underscore is put on first and only hyphens are replaced after it: "ir-to-qv" gives
// "_ir_to_qv".
std::string function_of(const std::string& command) {
    std::string name = "_" + command;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// A newline ends a line rather than separating two, so "a\nb\n" gives two lines and "\n" gives one
// empty line; empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        // A last line without a newline runs to the end of the text; the step to next + 1 then
        // passes the size and ends the loop.
        if (next == std::string::npos) next = text.size();
        lines.push_back(text.substr(at, next - at));
    }
    // Sorting makes the comparison independent of the order in which a script offers its words.
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(BashCompletion, EachScriptCompletesItsCommand) {
    for (const char* command : {"quorvel-notes", "quorvel-installer", "ir-to-qv"}) {
        SCOPED_TRACE(command);
        // complete -p prints the completion registered for the command and fails when there is
        // none; && keeps a failed source from being hidden by it.
        program_result r = run_program_with_args(
            "/bin/bash", {"-c", "source '" + script_of(command) + "' && complete -p " + command},
            {});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The whole line is compared, so an option added to a script's complete call, such as -o
        // nospace, fails here.
        EXPECT_EQ(r.out, "complete -F " + function_of(command) + " " + command + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(BashCompletion, WordsCompleteAsTheCommandsTakeThem) {
    temp_dir dir;
    write_file(dir.path / "NOTE.WD", "");
    write_file(dir.path / "old.px", "");
    write_file(dir.path / "notes.json", "");
    write_file(dir.path / "readme.txt", "");
    fs::create_directories(dir.path / "sub");
    // Where = is a word break, bash hands over --format=ma as three words, otherwise as one; the
    // table has a case of each form.
    const completion_case cases[] = {
        {"a command", "quorvel-notes", {"ex"}, {"export"}},
        {"show", "quorvel-notes", {"sh"}, {"show"}},
        {"edit", "quorvel-notes", {"ed"}, {"edit"}},
        {"both JSON formats", "quorvel-notes", {"export", "-f", "js"}, {"json", "jsonl"}},
        {"a kind", "quorvel-notes", {"list", "--from", "w"}, {"wd"}},
        {"grep's options", "quorvel-notes", {"grep", "--in"}, {"--invert-match"}},
        {"no file for show's window numbers", "quorvel-notes", {"show", "NOTE.WD", ""}, {}},
        {"files after -e", "quorvel-notes", {"grep", "-e", "x", "N"}, {"NOTE.WD"}},
        {"another command", "quorvel-notes", {"gr"}, {"grep"}},
        {"an option before the command", "quorvel-notes", {"--ve"}, {"--version"}},
        {"an option of export", "quorvel-notes", {"export", "--fo"}, {"--format"}},
        {"an option of grep", "quorvel-notes", {"grep", "--ig"}, {"--ignore-case"}},
        {"a format", "quorvel-notes", {"export", "--format", "m"}, {"markdown"}},
        {"a format after -f", "quorvel-notes", {"import", "-f", "t"}, {"text"}},
        {"a format after = split off",
         "quorvel-notes",
         {"export", "--format", "=", "ma"},
         {"markdown"}},
        {"a format in one word", "quorvel-notes", {"export", "--format=p"}, {"px"}},
        {"notes files to list", "quorvel-notes", {"list", ""}, {"NOTE.WD", "old.px", "sub"}},
        {"notes files to export after its format",
         "quorvel-notes",
         {"export", "-f", "json", ""},
         {"NOTE.WD", "old.px", "sub"}},
        {"any file for the output", "quorvel-notes", {"export", "-o", "n"}, {"notes.json"}},
        {"inputs to import",
         "quorvel-notes",
         {"import", ""},
         {"notes.json", "old.px", "readme.txt", "sub"}},
        {"no file for grep's pattern", "quorvel-notes", {"grep", "-i", ""}, {}},
        {"files after grep's pattern",
         "quorvel-notes",
         {"grep", "-i", "dentist", "N"},
         {"NOTE.WD"}},
        {"the installer's options", "quorvel-installer", {"--v"}, {"--version"}},
        {"the directory for drive C:", "quorvel-installer", {""}, {"sub"}},
        {"one directory only", "quorvel-installer", {"sub", ""}, {}},
        {"the converter's options", "ir-to-qv", {""}, {"--help", "--version"}},
        {"nothing after an option", "ir-to-qv", {"--help", ""}, {}},
    };
    for (const completion_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The command itself comes first, since bash keeps it in COMP_WORDS[0].
        std::string words = std::string(c.command);
        // The quotes keep an empty last word as an element of the array; unquoted it would vanish
        // and COMP_CWORD would point past the end.
        for (const std::string& word : c.words) words += " '" + word + "'";
        // With the command at index 0, the number of words after it is the index of the last one:
        // export -f js gives COMP_CWORD=3. The lines are not joined by &&, so the exit status is
        // that of the final printf, and a script that fails to load shows in the check of standard
        // error.
        const std::string script = "source '" + script_of(c.command) + "'\n" + "COMP_WORDS=(" +
                                   words + ")\n" + "COMP_CWORD=" + std::to_string(c.words.size()) +
                                   "\n" + function_of(c.command) + "\n" +
                                   "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        program_result r =
            run_program_with_args("/bin/bash", {"-c", script}, {}, "", dir.path.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> replies = lines_of(r.out);
        // An empty COMPREPLY cannot be compared through lines_of, which turns the lone newline
        // into one empty string, not into an empty list.
        if (c.replies.empty()) {
            EXPECT_EQ(r.out, "\n"); // printf with no words prints one empty line
        } else {
            EXPECT_EQ(replies, c.replies);
        }
    }
}

} // namespace

// The README's examples of quorvel-notes on the disk's NOTE.WD print what the README shows:
// every one-line `sh tested` block of its section that runs build/bin/quorvel-notes, followed
// by a `text` block, is run from a directory where build/disk is the built disk.
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

struct example {
    std::string command;
    std::string shown;
};

std::vector<example> readme_examples() {
    const std::string readme = read_file(fs::path(QV_SOURCE_DIR) / "README.md");
    const std::size_t start = readme.find("\n## quorvel-notes\n");
    // The section ends at the next heading of its level outside a code block (the Markdown
    // example holds headings of its own).
    std::size_t end = readme.size();
    bool in_code = false;
    for (std::size_t at = start + 1; at < readme.size();) {
        const std::size_t next = std::min(readme.find('\n', at), readme.size());
        const std::string_view line(readme.data() + at, next - at);
        if (line.substr(0, 3) == "```") in_code = !in_code;
        if (!in_code && line.substr(0, 3) == "## " && at != start + 1) {
            end = at;
            break;
        }
        at = next + 1;
    }
    const std::string section = readme.substr(start, end - start);
    std::vector<example> examples;
    const std::string sh = "```sh tested\nbuild/bin/quorvel-notes ";
    for (std::size_t at = section.find(sh); at != std::string::npos;
         at = section.find(sh, at + 1)) {
        const std::size_t command_at = section.find('\n', at) + 1;
        const std::size_t line_end = section.find('\n', command_at);
        example e{section.substr(command_at, line_end - command_at), ""};
        const std::string text_open = "```\n\n```text\n";
        if (section.compare(line_end + 1, text_open.size(), text_open) != 0) continue;
        const std::size_t text_at = line_end + 1 + text_open.size();
        e.shown = section.substr(text_at, section.find("\n```\n", text_at) + 1 - text_at);
        examples.push_back(e);
    }
    return examples;
}

TEST(NotesReadme, ExamplesPrintWhatTheReadmeShows) {
    const std::vector<example> examples = readme_examples();
    ASSERT_GE(examples.size(), 4U) << "list, grep and the three formats";
    temp_dir cwd;
    fs::create_directories(cwd.path / "build");
    fs::create_directory_symlink(QV_DISK_DIR, cwd.path / "build" / "disk");
    for (const example& e : examples) {
        SCOPED_TRACE(e.command);
        std::istringstream words(e.command);
        std::vector<std::string> args;
        for (std::string word; words >> word;) args.push_back(word);
        ASSERT_EQ(args.front(), "build/bin/quorvel-notes");
        args.erase(args.begin());
        const program_result r = run_program_with_args(QV_NOTES_BIN, args, {{"LC_ALL", "C.UTF-8"}},
                                                       "", cwd.path.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, e.shown);
    }
}

} // namespace

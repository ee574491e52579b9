// Every example of README.md that can run headless, run as written from the checkout root.
//
// The convention, for whoever adds an example to the README: a fenced block opened with
//     ```sh tested
// is run here by bash (-e, -u, pipefail) and must end with exit status 0. It runs from a copy
// of the checkout root (its build/ being this build tree), with PATH=/usr/bin:/bin, HOME and
// TMPDIR in a fresh temporary directory and no other variable; so an example keeps its files
// under $(mktemp -d) and writes nothing into the checkout. A block that starts a program of
// the build tree (build/bin/) but needs a terminal is opened with ```sh terminal instead; any
// other ```sh block naming build/bin/ fails this test.
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

struct readme_block {
    int line = 0;     // of the opening fence, counted from 1
    std::string info; // what follows the fence: "sh tested", "sh", ...
    std::string text;
};

std::vector<readme_block> fenced_blocks(const std::string& markdown) {
    std::vector<readme_block> blocks;
    std::istringstream in(markdown);
    std::string line;
    bool inside = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!inside && line.rfind("```", 0) == 0) {
            blocks.push_back({number, line.substr(3), ""});
            inside = true;
        } else if (inside && line == "```") {
            inside = false;
        } else if (inside) {
            blocks.back().text += line + "\n";
        }
    }
    return blocks;
}

// The checkout root as the README's examples see it: every entry of the source tree, and this
// build tree as build/ (the same directory when the build tree is the checkout's build/).
fs::path checkout_root(const fs::path& parent) {
    const fs::path root = parent / "checkout";
    fs::create_directory(root);
    for (const fs::directory_entry& entry : fs::directory_iterator(QV_SOURCE_DIR)) {
        if (entry.path().filename() != "build")
            fs::create_symlink(entry.path(), root / entry.path().filename());
    }
    fs::create_symlink(QV_BUILD_DIR, root / "build");
    return root;
}

TEST(ReadmeExamples, EveryTestedExampleRunsAsWritten) {
    const std::vector<readme_block> blocks =
        fenced_blocks(read_file(fs::path(QV_SOURCE_DIR) / "README.md"));
    int tested = 0;
    for (const readme_block& block : blocks) {
        if (block.info != "sh tested") continue;
        ++tested;
        SCOPED_TRACE("README.md line " + std::to_string(block.line) + ":\n" + block.text);
        temp_dir scratch("qv-readme-");
        ASSERT_FALSE(scratch.path.empty());
        const fs::path home = scratch.path / "home";
        const fs::path tmp = scratch.path / "tmp";
        fs::create_directory(home);
        fs::create_directory(tmp);
        program_result run =
            run_program_with_args("/bin/bash", {"-euo", "pipefail", "-c", block.text},
                                  {{"HOME", home.string()}, {"TMPDIR", tmp.string()}}, "",
                                  checkout_root(scratch.path).string(), 120);
        EXPECT_EQ(run.exit_code, 0) << "standard output:\n"
                                    << run.out << "standard error:\n"
                                    << run.err;
        EXPECT_FALSE(run.timed_out);
    }
    // The installer's and the converter's examples at least: a lost marker shows here.
    EXPECT_GE(tested, 2);
}

TEST(ReadmeExamples, EveryExampleOfTheBuildTreeIsTestedOrNeedsATerminal) {
    for (const readme_block& block :
         fenced_blocks(read_file(fs::path(QV_SOURCE_DIR) / "README.md"))) {
        if (block.info == "sh tested" || block.info == "sh terminal") continue;
        EXPECT_EQ(block.text.find("build/bin/"), std::string::npos)
            << "README.md line " << block.line << ": open it with ```sh tested (or ```sh "
            << "terminal, when it cannot run headless):\n"
            << block.text;
    }
}

} // namespace

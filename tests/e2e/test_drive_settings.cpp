// QV_DRIVES and QV_CURRENT as both programs read them: the same refusals, naming the entry at
// fault and its cause, with exit status 2 before either program starts its work.
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

using namespace qv::test;

namespace fs = std::filesystem;

namespace {

struct program_case {
    const char* name;
    const char* path;
};

const program_case programs[] = {{"installer", QV_INSTALLER_BIN}, {"IR-TO-QV", QV_CONVERTER_BIN}};

struct DriveSettings : ::testing::Test {
    temp_dir root{"qv-drive-settings-"};
    std::string at_root(std::string text) const {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, root.path.string());
        return text;
    }
};

TEST_F(DriveSettings, BothProgramsRefuseABadMountNamingTheEntryAndTheCause) {
    fs::create_directories(root.path / "dos");
    write_file(root.path / "plain", "x");
    const std::string long_dir = "@/" + std::string(60, 'd') + "/missing";
    struct refusal_case {
        const char* name;
        std::optional<std::string> drives; // "@" stands for the root; nullopt: unset
        std::optional<std::string> current;
        std::string message; // after the program's name and ": "
    };
    const refusal_case cases[] = {
        {"missing directory", "A=@/dos;C=@/missing", std::nullopt,
         "QV_DRIVES: \"C=@/missing\": no such directory"},
        {"the end of a long path", "C=" + long_dir, std::nullopt,
         "QV_DRIVES: \"C=" + long_dir + "\": no such directory"},
        {"file that is no disk image", "C=@/plain", std::nullopt,
         "QV_DRIVES: \"C=@/plain\": too small for a disk image"},
        {"letter twice", "C=@/dos;c=@", std::nullopt, "QV_DRIVES: \"c=@\": drive C: given twice"},
        {"unknown option", "C=@/dos,RO", std::nullopt,
         "QV_DRIVES: \"C=@/dos,RO\": unknown option \"RO\" (the options are ro, free=K and "
         "part=N)"},
        {"empty", "", std::nullopt, "QV_DRIVES: no drive given (LETTER=directory, joined by ';')"},
    };
    for (const program_case& program : programs) {
        for (const refusal_case& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.name);
            std::map<std::string, std::string> env = {{"QV_KEYS", "x"}};
            if (c.drives) env["QV_DRIVES"] = at_root(*c.drives);
            if (c.current) env["QV_CURRENT"] = *c.current;
            // The converter's answers, were it to start: pause, two defaults, no labels.
            const program_result r =
                run_program(program.path, env, " \n\nN", root.path.string(), 20);
            EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string(program.name) + ": " + at_root(c.message) + "\n");
        }
    }
}

// A QV_CURRENT that is set but empty is refused, as every other empty value is, by both.
TEST_F(DriveSettings, BothProgramsRefuseAnEmptyCurrentDirectory) {
    for (const program_case& program : programs) {
        SCOPED_TRACE(program.name);
        const program_result r = run_program(
            program.path,
            {{"QV_KEYS", "x"}, {"QV_DRIVES", "C=" + root.path.string()}, {"QV_CURRENT", ""}},
            " \n\nN", root.path.string(), 20);
        EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
        EXPECT_EQ(r.err, std::string(program.name) + ": QV_CURRENT: bad value \"\"\n");
    }
}

} // namespace

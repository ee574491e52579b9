// IR-TO-QV answered through a pipe with answer lines of 50 MB: each is cut to what its question
// takes, as a short one is, and the rest is passed over at the speed of the pipe.
#include "converter_reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using ConverterLongInput = converter_run_fixture;

TEST_F(ConverterLongInput, FiftyMegabyteAnswerLinesAreCut) {
    all_reports();
    const std::string long_tail(50 * 1024 * 1024, 'x');
    const std::string windows = file_start + notes_windows + window_header + people_plain +
                                window_header + schedule_windows + window_header + tasks_windows;
    const std::string labelled = file_start + notes_label + line_break + notes_windows +
                                 window_header + people_first + line_break + people_windows +
                                 window_header + schedule_label + line_break + schedule_windows +
                                 window_header + tasks_label + line_break + tasks_windows;
    struct long_case {
        const char* name;
        std::string input;
        std::string console_part;
        std::string host_name;
        std::string output;
    };
    const long_case cases[] = {
        // Cut to the 79 characters of the input, the directory is too long and asked again.
        {"directory line", "\nC:\\IR" + long_tail + "\n\n\nN",
         "[c:\\ir]: C:\\IR" + std::string(74, 'x') +
             "\n\nThe drive and path are too long: at most 70 characters.\n",
         "TEMP.WD", windows},
        {"name line with CR LF", "\n\nNOTES12" + long_tail + "\r\nN",
         "[TEMP]: NOTES12\n\nInstant Recall separates", "NOTES12.WD", windows},
        // The end of the input ends the line; the header question then takes Enter.
        {"name line cut by the end of the input", "\n\nABCDEFG" + long_tail,
         "[TEMP]: ABCDEFG\n\nInstant Recall separates", "ABCDEFG.WD", labelled},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = std::chrono::steady_clock::now();
        converter_result result = run(c.input);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_NE(result.console.find(c.console_part), std::string::npos)
            << result.console.substr(0, 2000);
        EXPECT_EQ(output(c.host_name), c.output);
    }
}

} // namespace

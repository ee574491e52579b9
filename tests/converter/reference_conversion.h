// Test helper: the conversion of IR-TO-QV read plainly, one character at a time, as the measure
// of the real converter. Every file is a DOS text file (CR LF read as a line feed, Ctrl-Z ends
// it, a line feed written as CR LF); each report is cleaned into the hold text, which is written
// and read back as the hold file would be, and then cut. Nothing here is meant to be fast.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace reference {

// NOTES, PEOPLE, SCHEDULE, TASKS: a report's bytes on the disk, or nullopt when it is missing
// and the user lets it pass with Y.
using report_set = std::array<std::optional<std::string>, 4>;

struct conversion {
    std::string output;  // the window-data file
    std::string console; // from "\n\n Processing files for conversion..." to the end
};

// The run with the default directory C:\ir\ after the three questions: labels unless the
// header question was answered N.
conversion convert(const report_set& reports, bool labels);

// What a DOS text-mode read of these disk bytes gives.
std::string read_text_mode(std::string_view disk);

// The column label of a kind (1 NOTES, 2 PEOPLE, 3 TASKS, 4 SCHEDULE), without the byte 1.
std::string column_label(int tipe, bool first_record);

} // namespace reference

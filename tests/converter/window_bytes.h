// Bytes of the converter's output laid out by hand: window header, line break, the column
// labels with their words at their columns. Shared by the unit and end-to-end tests.
#pragma once

#include <cstddef>
#include <string>

inline std::string spaces(std::size_t count) {
    return std::string(count, ' ');
}

inline const std::string nul(1, '\0');
inline const std::string window_header = "\x4e\x09\x04"; // 78, 9, 4
inline const std::string line_break = "\x01";

inline const std::string notes_label = "NOTE" + spaces(64) + "CATEGORY";
inline const std::string people_first =
    "NAME AND ADDRESS" + spaces(29) + "TELEPHONE" + spaces(14) + "CATEGORY";
inline const std::string people_later =
    "NAME AND ADDRESS" + spaces(23) + "TELEPHONE" + spaces(20) + "CATEGORY";
inline const std::string tasks_label =
    "PRI" + spaces(2) + "TASK DESCRIPTION" + spaces(34) + "DATE" + spaces(9) + "CATEGORY";
inline const std::string schedule_label =
    "DATE" + spaces(9) + "TIME" + spaces(13) + "SCHEDULE DESCRIPTION" + spaces(18) + "CATEGORY";
